#pragma once
// Path strings: plain absolute paths without a trailing slash.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::paths {

// Removes "." and ".." components and repeated or trailing slashes ("/a/./b/../c/" → "/a/c").
// A relative path stays relative and keeps leading ".." ("a/.." → "."); ".." above
// the root is dropped ("/.." → "/"). The root stays "/". Symbolic links are not resolved.
std::string standardize(std::string_view path);

// The last component ("/a/b.txt" → "b.txt"; "/" → "/").
std::string lastComponent(std::string_view path);
// Everything before the last component ("/a/b.txt" → "/a"; "/a" → "/").
std::string parent(std::string_view path);
std::string join(std::string_view folder, std::string_view name);

// The extension of a file name as written (without the dot): the text after the
// last dot, provided that dot is neither the first nor the last character
// (".bashrc" and "name." have none).
std::string extension(std::string_view name);
// The extension lower-cased.
std::string lowercasedExtension(std::string_view name);
// The name without its extension ("report.final.pdf" → "report.final").
std::string deletingExtension(std::string_view name);

// "~" and "~/…" become the home folder; everything else is returned unchanged.
std::string expandTilde(std::string_view path, std::string_view home);
// Replaces a leading home folder with "~" for display.
std::string abbreviateHome(std::string_view path, std::string_view home);

// The paths strictly under a folder are those in [folder + "/", folder + "0")
// ("/" is 0x2F and "0" the next byte). For the root "/" the range is ["/", "0").
std::string rangeStart(std::string_view folder);
std::string rangeEnd(std::string_view folder);
// True when `path` equals `folder` or lies under it ("/a/b" is not under "/a/bc").
bool isSameOrUnder(std::string_view path, std::string_view folder);
bool isStrictlyUnder(std::string_view path, std::string_view folder);

// The user's folders, from the environment with the XDG defaults ($HOME, else the
// password database). A relative or empty XDG value is ignored, as the XDG rules say.
std::string homeFolder();
std::string xdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string xdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::optional<std::string> xdgRuntimeDir();

} // namespace tarvello::paths
