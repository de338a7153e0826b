#pragma once
// Every name the windowing system gives one application. The identifier is the one the program
// records and shows (its desktop-file id where one is known, else its window class); the
// others are what the same program is also known by, so that a setting naming it by any of
// them (the clipboard history's ignored applications) finds it.

#include <string>
#include <vector>

namespace tarvello {

struct ApplicationNames {
    std::string identifier;
    // The identifier first, then the desktop-file id, both parts of the window class and the
    // executable's file name where known; no name twice, none empty.
    std::vector<std::string> all;

    // One name only: an application known by its identifier alone.
    static ApplicationNames of(std::string identifier) {
        ApplicationNames names{identifier, {}};
        if (!identifier.empty()) names.all.push_back(std::move(identifier));
        return names;
    }

    friend bool operator==(const ApplicationNames&, const ApplicationNames&) = default;
};

} // namespace tarvello
