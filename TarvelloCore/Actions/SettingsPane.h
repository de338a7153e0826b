#pragma once
// One page of the desktop's settings program that a row can open.

#include <string>

namespace tarvello::SystemCommands {

struct Pane {
    std::string title;
    std::string url; // the address that opens the page

    friend bool operator==(const Pane&, const Pane&) = default;
};

} // namespace tarvello::SystemCommands
