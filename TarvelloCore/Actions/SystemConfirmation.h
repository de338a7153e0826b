#pragma once
// The alert shown before a system action that cannot be undone.

#include <string>

namespace tarvello::SystemCommands {

struct Confirmation {
    std::string title;
    std::string detail;
    std::string button; // the button that goes ahead; the other one is "Cancel"

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

} // namespace tarvello::SystemCommands
