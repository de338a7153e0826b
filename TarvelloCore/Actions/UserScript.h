#pragma once
// One runnable script the user added.

#include "Actions/Invocation.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct UserScript {
    enum class Kind { shell, zsh, appleScript, executable };

    std::string path; // absolute, "~" already expanded
    Kind kind = Kind::shell;

    // The file name without its last extension ("Backup Photos.sh" → "Backup Photos").
    std::string name() const;
    // The tool and arguments that start the script.
    Invocation invocation() const;

    friend bool operator==(const UserScript&, const UserScript&) = default;
};

// "shell", "zsh", "appleScript", "executable".
std::string_view kindName(UserScript::Kind kind);
std::optional<UserScript::Kind> kindFromName(std::string_view name);

} // namespace tarvello

template <> struct std::hash<tarvello::UserScript> {
    std::size_t operator()(const tarvello::UserScript& script) const noexcept {
        const std::size_t h = std::hash<std::string>{}(script.path);
        return h ^ (std::size_t(script.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
