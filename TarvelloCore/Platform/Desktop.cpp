/*
 * Picks the desktop from the environment by walking the list's entries from left to right until
 * one matches exactly, ignoring case.
 */
#include "Platform/Desktop.h"

#include "Support/Text.h"

#include <cstdlib>
#include <string>

namespace tarvello {

Desktop desktopFromCurrentDesktop(std::string_view xdgCurrentDesktop) {
    std::size_t start = 0;
    while (start <= xdgCurrentDesktop.size()) {
        std::size_t end = xdgCurrentDesktop.find(':', start);
        if (end == std::string_view::npos) end = xdgCurrentDesktop.size();
        const std::string entry = text::asciiLower(xdgCurrentDesktop.substr(start, end - start));
        if (entry == "gnome") return Desktop::gnome;
        if (entry == "kde") return Desktop::kde;
        // After the last entry this is size + 1, which ends the loop.
        start = end + 1;
    }
    return Desktop::other;
}

Desktop currentDesktop() {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    // getenv gives null for an unset variable, and a string_view must not be built from null.
    return desktopFromCurrentDesktop(value ? value : "");
}

} // namespace tarvello
