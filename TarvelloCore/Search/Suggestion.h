#pragma once
// One row of the launcher panel and what carrying it out acts on.

#include "Actions/ShortcutItem.h"
#include "Actions/UserScript.h"
#include "Clipboard/ClipItem.h"
#include "Index/FileRecord.h"

#include <string>
#include <variant>

namespace tarvello {

struct Suggestion {
    // The payload cases, in tag order.
    struct Calculation { // calculation and quick-tool rows: copy the text
        std::string text;
        friend bool operator==(const Calculation&, const Calculation&) = default;
    };
    struct WebSearch { // web searches, settings pages, web aliases: open the address
        std::string url;
        friend bool operator==(const WebSearch&, const WebSearch&) = default;
    };
    struct Snippet { // copy the already expanded text
        std::string text;
        friend bool operator==(const Snippet&, const Snippet&) = default;
    };
    struct File { // file hits, app and file aliases: open, reveal or copy the path
        FileRecord record;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Clip { // copy the clip's text
        ClipItem item;
        friend bool operator==(const Clip&, const Clip&) = default;
    };
    struct System { // run the system command with this id
        std::string commandId;
        friend bool operator==(const System&, const System&) = default;
    };
    struct Script {
        UserScript script;
        friend bool operator==(const Script&, const Script&) = default;
    };
    struct Shortcut {
        ShortcutItem item;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };
    struct Hint { // a notice: nothing happens and the panel stays open
        friend bool operator==(const Hint&, const Hint&) = default;
    };
    struct Command { // one of the program's own commands (finishing setup): the program runs it
        std::string commandId;
        friend bool operator==(const Command&, const Command&) = default;
    };

    using Payload =
        std::variant<Calculation, WebSearch, Snippet, File, Clip, System, Script, Shortcut, Hint, Command>;

    std::string id; // stable per source; the panel's row identity
    std::string title;
    std::string subtitle; // may be empty
    Payload payload = Hint{};

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

} // namespace tarvello
