#pragma once
// The user's Apple Shortcuts: reading the listing of the Shortcuts tool. Apple
// Shortcuts do not exist on Linux, so here the listing never runs and the list
// stays empty; the reading rules are kept for systems that have the tool.

#include "Actions/ActionRunner.h"
#include "Actions/ShortcutItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::ShortcutsList {

inline constexpr std::string_view tool = "/usr/bin/shortcuts";
// The time limit of the listing, in seconds.
inline constexpr double listingLimit = 10;
// The time limit of one Shortcut run, in seconds.
inline constexpr double runLimit = 60;

// "list", "--show-identifiers".
const std::vector<std::string>& listingArguments();

// Whether this system has the Shortcuts tool. Never on Linux.
bool isAvailable();

// The Shortcuts of a listing, one per line of the form: name, a space, the
// identifier in parentheses. Lines of any other form are left out.
std::vector<ShortcutItem> parse(std::string_view listing);

// The list a listing run gives: nothing (keep the previous list) when the run did
// not succeed, else the Shortcuts of its standard output, even when there are none.
std::optional<std::vector<ShortcutItem>> fromListing(const ActionRunner::Output& output);

// Runs the listing where the system has the tool. Here nothing runs and the list is
// empty.
std::optional<std::vector<ShortcutItem>> list(const ActionRunner::Options& options = {});

} // namespace tarvello::ShortcutsList
