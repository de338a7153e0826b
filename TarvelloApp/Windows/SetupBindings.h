#pragma once
// How the ticks of the setup window (and the home-folder switch of the settings window) read
// and write the settings record. Each writer changes the record in place and answers whether
// the record is to be stored (a tick that is already as asked stores nothing). Pure.

#include "Settings/TarvelloSettings.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::SetupBindings {

// The portable names of the three application folders, in the order they are added.
inline constexpr std::array<std::string_view, 3> applicationFolders = {
    "/Applications", "/System/Applications", "~/Applications"};
// The web rows the "Web and AI" tick brings back, in order.
std::vector<std::string> webKeywords();

// Removes every entry equal to `entry` (exact, case-sensitive), keeping the order of the rest;
// answers whether any was there.
bool removeAll(SharedList<std::string>& list, std::string_view entry);

// Ticked when `roots` holds exactly this text.
bool folderTicked(const TarvelloSettings& settings, std::string_view path);
// On: appends the path unless it is there (then nothing is stored). Off: removes every equal
// entry and stores.
bool setFolder(TarvelloSettings& settings, std::string_view path, bool on);

// The folders the setup window's own ticks name, in the window's order.
inline constexpr std::array<std::string_view, 4> tickedFolders = {"~/Desktop", "~/Documents", "~/Downloads",
                                                                  "~"};
// The entries of `roots` that no tick of the setup window names (folders added with "Add
// another folder…" or before), in the order of `roots`, each once.
std::vector<std::string> addedFolders(const TarvelloSettings& settings);

// Ticked when `roots` holds all three application folders.
bool applicationsTicked(const TarvelloSettings& settings);
// On: appends the missing ones in order. Off: removes all three. Stores unless nothing changed
// while turning on.
bool setApplications(TarvelloSettings& settings, bool on);

// Ticked while there is any web row at the end of the results.
bool webTicked(const TarvelloSettings& settings);
// On: exactly the built-in three, replacing any other list; off: none. Always stores.
bool setWeb(TarvelloSettings& settings, bool on);

// The settings steps of "Turn everything on", in order; each is stored before the next. The
// folders, the shortcut, meaning search and the model are left alone.
using Step = void (*)(TarvelloSettings&);
std::vector<Step> everythingOnSteps();

} // namespace tarvello::SetupBindings
