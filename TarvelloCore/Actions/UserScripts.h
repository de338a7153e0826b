#pragma once
// Finding the user's scripts in the configured files and folders, telling what kind
// of script a file is, and running one.

#include "Actions/ActionRunner.h"
#include "Actions/UserScript.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::UserScripts {

// The most scripts taken from one listed folder.
inline constexpr std::size_t folderLimit = 200;
// The time limit of a script run, in seconds.
inline constexpr double runLimit = 60;

// The kind of the file at `path` by its extension (lower-cased) and execute
// permission; nothing when it is not a script.
std::optional<UserScript::Kind> kind(std::string_view path, bool isExecutable);

// The scripts in the configured paths, in order: a folder gives its direct entries in
// natural order (at most folderLimit of them), a file gives itself; hidden names,
// missing paths and files that are not scripts give nothing; each path at most once.
// A leading "~" means `home` ("~name" the home folder of that user).
std::vector<UserScript> discover(const std::vector<std::string>& configured, const std::string& home);
// The same with the user's home folder.
std::vector<UserScript> discover(const std::vector<std::string>& configured);

// Why the script cannot run on this system, or nothing. AppleScript does not exist here.
std::optional<std::string> unavailableReason(const UserScript& script);

// Runs the script through the process runner with its invocation; a script that
// cannot run here gives an output whose launch error says why, and nothing starts.
ActionRunner::Output run(const UserScript& script, double timeout = runLimit,
                         const ActionRunner::Options& options = {});

} // namespace tarvello::UserScripts
