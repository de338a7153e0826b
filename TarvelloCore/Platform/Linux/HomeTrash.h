#pragma once
// The user's home Trash in the freedesktop layout: "$XDG_DATA_HOME/Trash" (else
// "$HOME/.local/share/Trash"), with the trashed items in "files" and their records in "info".

#include <optional>
#include <string>
#include <vector>

namespace tarvello::HomeTrash {

// The Trash folder for an environment ("NAME=value" entries); none without an absolute
// XDG_DATA_HOME or HOME.
std::optional<std::string> folder(const std::vector<std::string>& environment);

// Whether "files" or "info" of the Trash holds an entry. A missing folder holds none; one
// that cannot be read counts as holding some, since it cannot be shown to be empty.
bool holdsItems(const std::string& trash);

} // namespace tarvello::HomeTrash
