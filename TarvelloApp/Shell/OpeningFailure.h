#pragma once
// What the failed toast says when a file or a page could not be opened because the desktop has
// no program to hand it to (no file opener, no browser).

#include <string>

namespace tarvello::OpeningFailure {

struct Toast {
    std::string title;
    std::string detail;
};

// “name” could not be opened: no program for opening files was found.
Toast file(const std::string& path);
// The page could not be opened: no web browser was found.
Toast page();

} // namespace tarvello::OpeningFailure
