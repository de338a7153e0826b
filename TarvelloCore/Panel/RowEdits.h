#pragma once
// The two settings edits the panel's context menu makes on a file row: hiding the file from
// future searches and leaving a folder out of the index. Each answers whether the settings
// changed, so that an edit that changes nothing is not saved.

#include "Search/Suggestion.h"
#include "Settings/TarvelloSettings.h"

#include <optional>
#include <string>

namespace tarvello::rowedits {

// Appends the file row's path to `hiddenResults` unless it is there already (exact text).
// Other rows change nothing.
bool hideResult(TarvelloSettings& settings, const Suggestion& row);

// The folder "Leave this folder out of search" means for a row: a folder or an application
// row stands for itself, any other file for the folder holding it. Never the home folder
// `home` or "/": leaving either out would empty the index. Nothing for rows that are not files.
std::optional<std::string> folderToLeaveOut(const Suggestion& row, const std::string& home);

// Appends folderToLeaveOut() to `excludedPaths` unless it is there already (exact text).
bool leaveOutFolder(TarvelloSettings& settings, const Suggestion& row, const std::string& home);

} // namespace tarvello::rowedits
