#pragma once
// One Shortcut of the Shortcuts application.

#include <string>

namespace tarvello {

struct ShortcutItem {
    std::string name;
    std::string identifier;

    friend bool operator==(const ShortcutItem&, const ShortcutItem&) = default;
};

} // namespace tarvello
