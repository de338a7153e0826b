#pragma once
// What the failed toast says when a file, a page or a program could not be opened: because the
// desktop has no program to hand it to (no file opener, no browser), because an application's
// entry names no program that can start, or with the reason the program that was to open it
// gave (what it printed, set as printed). Names and paths from a desktop entry are quoted on one
// line, as everywhere else.

#include "Actions/Reason.h"

#include <optional>
#include <string>

namespace tarvello::OpeningFailure {

struct Toast {
    std::string title;
    Reason detail;
};

// “name” could not be opened: the reason, or that no program for opening files was found.
Toast file(const std::string& path, const std::optional<Reason>& reason = std::nullopt);
// The page could not be opened: the reason, or that no web browser was found.
Toast page(const std::optional<Reason>& reason = std::nullopt);
// “name” could not be opened, for a program (an application's launcher): the reason.
Toast program(const std::string& name, const Reason& reason);
// “name” could not be opened, for a console program: no terminal to run it in was found.
Toast noTerminal(const std::string& name);
// “name” could not be opened, for an application whose program (as its entry names it) is
// not there.
Toast programNotFound(const std::string& name, const std::string& program);
// “name” could not be opened, for an application whose working folder (its entry's Path) is
// not there.
Toast folderNotFound(const std::string& name, const std::string& folder);
// “name” could not be opened, for an application whose entry names no program to start (none,
// or a command line that cannot be read).
Toast unreadableEntry(const std::string& name);

} // namespace tarvello::OpeningFailure
