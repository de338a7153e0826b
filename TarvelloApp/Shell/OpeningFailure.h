#pragma once
// What the failed toast says when a file, a page or a program could not be opened: because the
// desktop has no program to hand it to (no file opener, no browser), or with the reason the
// program that was to open it gave.

#include <optional>
#include <string>

namespace tarvello::OpeningFailure {

struct Toast {
    std::string title;
    std::string detail;
};

// “name” could not be opened: the reason, or that no program for opening files was found.
Toast file(const std::string& path, const std::optional<std::string>& reason = std::nullopt);
// The page could not be opened: the reason, or that no web browser was found.
Toast page(const std::optional<std::string>& reason = std::nullopt);
// “name” could not be opened, for a program (an application's launcher): the reason.
Toast program(const std::string& name, const std::string& reason);
// “name” could not be opened, for a console program: no terminal to run it in was found.
Toast noTerminal(const std::string& name);

} // namespace tarvello::OpeningFailure
