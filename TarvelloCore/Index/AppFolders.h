#pragma once
// The program's own data folder and the rule that names it: both editions share
// "Tarvello"; a build whose identifier extends the program's own with a further
// component gets a folder named after that identifier.

#include "Support/DataFolder.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::appFolders {

inline constexpr std::string_view directBundleID = "llc.tidemarrow.tarvello";
inline constexpr std::string_view pondellBundleID = "llc.tidemarrow.tarvello-pondell";

// Whether the identifier belongs to the program's family (compared in lower case):
// one of the two identifiers, or one of them followed by "." and more.
bool isTarvello(std::string_view bundleID);

// "Tarvello", or the identifier itself for a member of the family that is neither
// of the two identifiers exactly (compared with case).
std::string folderName(const std::optional<std::string>& bundleID);

// The program's folder in the user's data folder ($XDG_DATA_HOME or
// ~/.local/share), created 0700 with its parents; nothing when it cannot be had,
// and the caller then uses datafolder::fallback with the same name.
std::optional<std::string> applicationSupport(const std::optional<std::string>& bundleID,
                                              const datafolder::Environment& environment);

} // namespace tarvello::appFolders
