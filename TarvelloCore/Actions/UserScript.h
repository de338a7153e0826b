#pragma once
// One runnable script the user added.

#include <string>

namespace tarvello {

struct UserScript {
    enum class Kind { shell, zsh, appleScript, executable };

    std::string path; // absolute, "~" already expanded
    Kind kind = Kind::shell;

    friend bool operator==(const UserScript&, const UserScript&) = default;
};

} // namespace tarvello
