#pragma once
// One system-action row, or a quit / force-quit row for a running application.

#include <string>

namespace tarvello::SystemCommands {

struct Command {
    std::string id; // an action id such as "sleep", or "quit:" / "forcequit:" + an application id
    std::string title;
    std::string subtitle;

    friend bool operator==(const Command&, const Command&) = default;
};

} // namespace tarvello::SystemCommands
