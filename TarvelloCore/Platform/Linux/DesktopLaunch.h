#pragma once
// How an application's desktop entry is started, as the desktop starts it: the program its Exec
// line names, found along the search path, started without a shell in the entry's Path folder;
// a console program (Terminal=true) inside the user's terminal, the desktop's own where it has
// one that is installed, else the system's x-terminal-emulator. An entry whose TryExec program
// is not there is not started, as the menus do not list it; nor one whose program or Path
// folder is not there, so that the failure is said in the user's words, not the system's.

#include "Platform/Linux/DesktopEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello::DesktopLaunch {

// The program to start.
struct Command {
    std::string tool;                   // an absolute path
    std::vector<std::string> arguments; // after the tool itself
    std::string workingFolder;          // the entry's Path when it is absolute; empty: the starter's own
    friend bool operator==(const Command&, const Command&) = default;
};
// No program to start: the Exec line names a program that is not found (an absolute path that
// is no executable file; a relative path, such as "./app", is never looked for), or TryExec
// names one that is not there.
struct NoProgram {
    std::string program; // as the entry names it
    friend bool operator==(const NoProgram&, const NoProgram&) = default;
};
// The entry's Path (absolute) is no folder: missing, or a file.
struct NoFolder {
    std::string folder; // as the entry names it
    friend bool operator==(const NoFolder&, const NoFolder&) = default;
};
// No program named: the entry has no Exec line, or an empty one, or one whose quoting is broken.
struct NoCommandLine {
    friend bool operator==(const NoCommandLine&, const NoCommandLine&) = default;
};
// A console program, and no terminal to run it in.
struct NoTerminal {
    friend bool operator==(const NoTerminal&, const NoTerminal&) = default;
};
using Plan = std::variant<Command, NoProgram, NoFolder, NoCommandLine, NoTerminal>;

// The start of `entry` with programs looked for along the colon-separated `searchPath`;
// `currentDesktop` is XDG_CURRENT_DESKTOP (a colon-separated list of desktop names).
Plan plan(const DesktopEntry& entry, std::string_view searchPath, std::string_view currentDesktop);

// The terminal that runs a console program: the tool, and the arguments that come before the
// program and its own arguments ("--" for GNOME Terminal, "-e" for x-terminal-emulator …).
// Nothing when neither the desktop's terminal nor x-terminal-emulator is found.
std::optional<Command> terminal(std::string_view searchPath, std::string_view currentDesktop);

} // namespace tarvello::DesktopLaunch
