/*
 * Derives a script's name, start command and kind text from its path and kind. Shell, zsh and
 * AppleScript files are passed as an argument to their interpreter, while an executable is itself
 * the tool and gets no arguments.
 */
#include "Actions/UserScript.h"

#include "Support/Paths.h"

namespace tarvello {

std::string UserScript::name() const {
    return paths::deletingExtension(paths::lastComponent(path));
}

Invocation UserScript::invocation() const {
    switch (kind) {
    case Kind::shell:
        return {"/bin/bash", {path}};
    case Kind::zsh:
        return {"/bin/zsh", {path}};
    case Kind::appleScript:
        return {"/usr/bin/osascript", {path}};
    case Kind::executable:
        break;
    }
    return {path, {}};
}

std::string_view kindName(UserScript::Kind kind) {
    switch (kind) {
    case UserScript::Kind::shell:
        return "shell";
    case UserScript::Kind::zsh:
        return "zsh";
    case UserScript::Kind::appleScript:
        return "appleScript";
    case UserScript::Kind::executable:
        break;
    }
    return "executable";
}

std::optional<UserScript::Kind> kindFromName(std::string_view name) {
    // Searches through kindName(), so both directions share one spelling. A new kind must be added
    // to this list too, or its name is not recognised.
    for (auto kind : {UserScript::Kind::shell, UserScript::Kind::zsh, UserScript::Kind::appleScript,
                      UserScript::Kind::executable})
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

} // namespace tarvello
