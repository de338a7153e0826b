#pragma once
// One Shortcut of the Shortcuts application.

#include "Actions/Invocation.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tarvello {

struct ShortcutItem {
    std::string name;       // as the user sees it
    std::string identifier; // as the listing prints it: hexadecimal digits and hyphens

    // "/usr/bin/shortcuts" with "run", the identifier, "--output-path" and `outputPath`.
    Invocation invocation(const std::string& outputPath) const;

    friend bool operator==(const ShortcutItem&, const ShortcutItem&) = default;
};

} // namespace tarvello

template <> struct std::hash<tarvello::ShortcutItem> {
    std::size_t operator()(const tarvello::ShortcutItem& item) const noexcept {
        const std::size_t h = std::hash<std::string>{}(item.name);
        return h ^ (std::hash<std::string>{}(item.identifier) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
