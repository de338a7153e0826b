#pragma once
// Applications on Linux are ".desktop" files. This is the one test of whether a
// file is an application and the one source of its display name.

#include <optional>
#include <string>

namespace tarvello::DesktopEntry {

// True when the name ends with ".desktop" (case-sensitive) and the file (through a
// link, if it is one) is a regular file whose "[Desktop Entry]" group says
// Type=Application and neither NoDisplay=true nor Hidden=true.
bool isApplicationEntry(const std::string& path);

// The entry's Name=, localised through Name[xx]= for the program's language
// ("de", "ja", "zh-Hans"); nothing when the file has no name or cannot be read.
std::optional<std::string> displayName(const std::string& path, const std::string& language);

} // namespace tarvello::DesktopEntry
