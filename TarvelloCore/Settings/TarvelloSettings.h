#pragma once
// The one record that configures the whole program. A plain value: every part that
// needs settings gets a copy per call.

#include "Actions/Snippet.h"
#include "Actions/UserAlias.h"
#include "Actions/WebSearch.h"
#include "Clipboard/ClipPolicy.h"
#include "Support/SharedList.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

struct TarvelloSettings {
    // A global hot key, stored in the portable form: a virtual key code and the
    // modifier mask Command 256, Shift 512, Option 2048, Control 4096 added together.
    struct HotKey {
        // The modifier bits (Command is the Super key here, Option the Alt key).
        static constexpr std::uint32_t cmd = 0x100;
        static constexpr std::uint32_t shift = 0x200;
        static constexpr std::uint32_t option = 0x800;
        static constexpr std::uint32_t control = 0x1000;

        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;

        friend bool operator==(const HotKey&, const HotKey&) = default;
    };

    // Thrown by decoding when the stored value is not a JSON object at all.
    struct DecodeError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static constexpr int currentSetupVersion = 1;
    static constexpr std::int64_t minResultLimit = 3;
    static constexpr std::int64_t maxResultLimit = 15;

    static ClipPolicy defaultClipboardPolicy();

    // The fields, in declaration order (also the order of encoding and of ==).
    HotKey hotKey{49, 2048};         // Option-Space: opens the panel
    HotKey clipboardHotKey{9, 2560}; // Option-Shift-V: opens the panel on the clipboard history
    // Folders to index. The three application folders are the portable names that the
    // platform layer maps to this system's application folders (Platform/ApplicationFolders.h).
    SharedList<std::string> roots{"~/Desktop",     "~/Documents",          "~/Downloads",
                                  "/Applications", "/System/Applications", "~/Applications"};
    SharedList<std::string> excludedPaths;           // folders left out of the index
    SharedList<std::string> hiddenResults;           // file paths never shown as results
    bool indexContents = true;                       // read the text of documents
    bool indexExternalDrives = true;                 // index eligible mounted volumes
    bool semanticSearch = false;                     // whole-file meaning search
    ClipPolicy clipboard = defaultClipboardPolicy(); // history off until the user turns it on
    std::int64_t setupVersion = 0;                   // setup is done once it reaches currentSetupVersion
    bool questionSearch = false;                     // answer questions from passages of documents
    bool modelAllowsExpensiveNetwork = false;        // the model download may use a metered connection
    SharedList<WebSearch> webSearches = WebSearch::defaults();
    std::int64_t webSearchesVersion = WebSearch::defaultsVersion;
    SharedList<std::string> fallbackKeywords{"g", "claude", "gpt"};
    SharedList<Snippet> snippets;
    SharedList<UserAlias> aliases;
    SharedList<std::string> disabledActions; // ids of system actions switched off
    SharedList<std::string> scriptPaths;     // files and folders of user scripts
    bool shortcutsInSearch = true;
    bool showMenuBarIcon = true;
    std::int64_t resultLimit = 8; // meant to lie in 3…15; see clamp()

    // Brings resultLimit into 3…15 and the clipboard limits into their ranges. Encoding does
    // not apply it; decoding clamps only the clipboard limits.
    void clamp();
    // A copy clamped: the form the settings store writes.
    TarvelloSettings clamped() const;

    friend bool operator==(const TarvelloSettings&, const TarvelloSettings&) = default;
};

// {"keyCode", "modifiers"}.
void to_json(nlohmann::json& json, const TarvelloSettings::HotKey& hotKey);
// Both keys are required unsigned 32-bit numbers; otherwise this throws.
void from_json(const nlohmann::json& json, TarvelloSettings::HotKey& hotKey);

// A record read back, with the number of stored values it could not take: a value present
// but unreadable, and each unreadable element of a list. Writing the record drops them.
struct SettingsReading {
    TarvelloSettings settings;
    std::size_t unreadable = 0;
};

// Every field under its name; resultLimit as it is (not clamped).
void to_json(nlohmann::json& json, const TarvelloSettings& settings);
// Appends the record as the settings store keeps it (settings.clamped()), as
// jsonvalues::appendIndented(out, json(settings.clamped()), indent) would, without a copy of the
// record or a document of it: each element of a list is encoded on its own. Returns the number
// of values written, the record itself included.
std::size_t appendStoredSettings(std::string& out, const TarvelloSettings& settings, unsigned indent);
// Never fails because of one key: a missing, null or unreadable key keeps that field's
// default, and a list keeps every element it can read (the ignored applications of the
// clipboard policy add the built-in password managers when one of theirs cannot be read).
// A missing or unreadable
// "webSearchesVersion" counts as 1, and a version of 1 or less gains the built-in web
// searches whose keywords the list lacks, then becomes 2. A shortcut that is not a key of the
// keyboard (HotKeyRules::isKnown) keeps its slot's default; the roots are checked as
// RootPath::keepValid does with this user's home folder, and each one refused counts as an
// unreadable element; the clipboard limits are clamped.
// Throws DecodeError only when the value is not an object.
void from_json(const nlohmann::json& json, TarvelloSettings& settings);
// The same, counting what could not be taken.
SettingsReading readSettings(const nlohmann::json& json);
// The same for the record's JSON text, read without a document of the whole record: the
// elements of the snippets and aliases are read one at a time as they are met and let go.
// Throws DecodeError when the text is not one JSON object.
SettingsReading readSettingsText(std::string_view text);

} // namespace tarvello
