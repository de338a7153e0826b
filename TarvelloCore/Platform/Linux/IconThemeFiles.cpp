/*
 * Turns an icon name into a file path by testing candidate paths in a fixed order and returning
 * the first acceptable one. A lookup enters through `find`, which walks the inheritance chain
 * recursively; each theme visited is parsed into a list of folders, and these are ranked by how
 * well they suit the size in pixels. Parsed descriptions and folder checks are kept in two maps
 * for the life of the object, failures included, so later lookups mostly test for icon files. The
 * size functions are pure and work on one folder at a time.
 */
#include "Platform/Linux/IconThemeFiles.h"

#include "Support/FileIO.h"
#include "Support/Text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace tarvello {
namespace {

// The formats a theme may hold, in the order the rules prefer them within one folder.
constexpr const char* themeFormats[] = {"png", "svg", "xpm"};
constexpr const char* fallbackTheme = "hicolor";

// The whole trimmed text has to be a number that fits an int: "48" gives 48, while "48px", an
// empty text or an overflowing value gives the fallback.
int number(const std::string& text, int fallback) {
    int value = 0;
    const std::string trimmed = text::trimSpacesAndTabs(text);
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return fallback;
    return value;
}

// Empty pieces are dropped, so "a, ,b," gives just "a" and "b" and callers never meet an empty
// name.
std::vector<std::string> list(const std::string& value) {
    std::vector<std::string> out;
    for (const std::string& piece : text::split(value, U',')) {
        std::string trimmed = text::trimSpacesAndTabs(piece);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
}

// A name the themes may hold: never a path of its own, nor one that leaves the theme.
bool plainName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".." along with hidden names. A NUL would cut the
    // path short once it is passed on as a C string.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// `stat` follows links, so a link to a regular file counts; a folder or a pipe does not.
bool regularFileAt(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

IconThemeFiles::IconThemeFiles(std::vector<std::string> baseFolders, std::string theme,
                               std::vector<std::string> pixmapFolders,
                               const std::vector<std::string>& drawable)
    : baseFolders_(std::move(baseFolders)), theme_(std::move(theme)),
      pixmapFolders_(std::move(pixmapFolders)) {
    // Walking the fixed list rather than `drawable` makes the preference independent of the
    // caller's order: {"xpm", "png"} still gives ".png", ".xpm". A format outside the list is
    // ignored.
    for (const char* format : themeFormats)
        if (std::find(drawable.begin(), drawable.end(), format) != drawable.end())
            extensions_.push_back(std::string(".") + format);
}

// Collects every group first and interprets them afterwards, because a folder's group may stand
// anywhere in the text. A group that appears twice is merged, and the last value of a repeated key
// wins.
std::optional<IconThemeFiles::Theme> IconThemeFiles::parseDescription(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::map<std::string, std::string>* group = nullptr;
    std::size_t start = 0;
    // With `<=`, a last line without a newline is still read; `start` then passes the size and
    // ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text::trimSpacesAndTabs(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // The pointer stays valid as more groups are added, since map nodes do not move. After
            // a header without "]" it is null, so the keys that follow are dropped instead of
            // joining the previous group.
            group = close == std::string::npos ? nullptr : &groups[line.substr(1, close - 1)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!group || equals == std::string::npos) continue;
        (*group)[text::trimSpacesAndTabs(line.substr(0, equals))] =
            text::trimSpacesAndTabs(line.substr(equals + 1));
    }
    const auto main = groups.find("Icon Theme");
    if (main == groups.end()) return std::nullopt;
    const auto value = [](const std::map<std::string, std::string>& in, const char* key) {
        const auto it = in.find(key);
        return it == in.end() ? std::string() : it->second;
    };
    Theme theme;
    theme.inherits = list(value(main->second, "Inherits"));
    std::vector<std::string> names = list(value(main->second, "Directories"));
    for (std::string& scaled : list(value(main->second, "ScaledDirectories")))
        names.push_back(std::move(scaled));
    for (const std::string& name : names) {
        // The limit counts folders accepted, not names listed, so skipped entries use none of it.
        if (theme.folders.size() >= maxFolders) break;
        const auto it = groups.find(name);
        // A listed name needs a group of its own. Absolute names and those containing ".." are
        // dropped because the path is later appended to the theme's folder.
        if (it == groups.end() || name.find("..") != std::string::npos || name.front() == '/') continue;
        const auto& keys = it->second;
        Folder folder;
        folder.path = name;
        folder.size = number(value(keys, "Size"), 0);
        if (folder.size <= 0) continue; // a folder without a size is skipped, as the rules say
        folder.scale = std::max(1, number(value(keys, "Scale"), 1));
        const std::string type = value(keys, "Type");
        // A missing or unknown type becomes threshold.
        folder.type = type == "Fixed"      ? Folder::Type::fixed
                      : type == "Scalable" ? Folder::Type::scalable
                                           : Folder::Type::threshold;
        // Without limits of its own a scalable folder covers its nominal size alone: Size=48 gives
        // 48 to 48.
        folder.minSize = number(value(keys, "MinSize"), folder.size);
        folder.maxSize = number(value(keys, "MaxSize"), folder.size);
        folder.threshold = number(value(keys, "Threshold"), 2);
        theme.folders.push_back(std::move(folder));
    }
    return theme;
}

// The scale has to be equal, and sizes are then compared unscaled. A threshold folder of size 32
// with threshold 2 fits 30 to 34.
bool IconThemeFiles::matchesSize(const Folder& folder, int size, int scale) {
    if (folder.scale != scale) return false;
    switch (folder.type) {
    case Folder::Type::fixed:
        return folder.size == size;
    case Folder::Type::scalable:
        return folder.minSize <= size && size <= folder.maxSize;
    case Folder::Type::threshold:
        return folder.size - folder.threshold <= size && size <= folder.size + folder.threshold;
    }
    return false;
}

// Measures in pixels, size times scale, so folders of different scales compare. For size 24 at
// scale 2, 48 pixels are wanted; a threshold folder of 32 ± 2 at scale 1 ends at 34, giving a
// distance of 14.
int IconThemeFiles::sizeDistance(const Folder& folder, int size, int scale) {
    const long wanted = long(size) * scale;
    const auto distanceTo = [wanted, &folder](long low, long high) {
        if (wanted < low * folder.scale) return low * folder.scale - wanted;
        if (wanted > high * folder.scale) return wanted - high * folder.scale;
        return 0L;
    };
    long distance = 0;
    switch (folder.type) {
    case Folder::Type::fixed:
        distance = std::labs(long(folder.size) * folder.scale - wanted);
        break;
    case Folder::Type::scalable:
        distance = distanceTo(folder.minSize, folder.maxSize);
        break;
    case Folder::Type::threshold:
        distance = distanceTo(long(folder.size) - folder.threshold, long(folder.size) + folder.threshold);
        break;
    }
    return int(std::min<long>(distance, INT_MAX));
}

// The low end of the folder's range decides: a threshold folder of 48 ± 2 at scale 1 is larger
// than 45 pixels but not than 46, which it reaches.
bool IconThemeFiles::largerThan(const Folder& folder, int size, int scale) {
    const long wanted = long(size) * scale;
    switch (folder.type) {
    case Folder::Type::fixed:
        return long(folder.size) * folder.scale > wanted;
    case Folder::Type::scalable:
        return long(folder.minSize) * folder.scale > wanted;
    case Folder::Type::threshold:
        return (long(folder.size) - folder.threshold) * folder.scale > wanted;
    }
    return false;
}

const IconThemeFiles::Theme* IconThemeFiles::theme(const std::string& name) {
    // An empty entry records a theme already found missing or unusable, so it is not read again.
    // Entries are never replaced or erased, which keeps the returned pointers valid.
    if (const auto it = themes_.find(name); it != themes_.end()) return it->second ? &*it->second : nullptr;
    std::optional<Theme> found;
    if (plainName(name)) {
        // The description in the first base folder that has one counts.
        for (const std::string& base : baseFolders_) {
            const auto text =
                fileio::readRegularFileStart(base + "/" + name + "/index.theme", maxDescriptionBytes + 1);
            if (!text) continue;
            if (text->size() <= maxDescriptionBytes) found = parseDescription(*text);
            // Stops even when the description was too long or could not be parsed: it still hides
            // those in later base folders.
            break;
        }
    }
    const auto& kept = themes_[name] = std::move(found);
    return kept ? &*kept : nullptr;
}

// Both answers are kept, as each lookup asks about the same folders again. A folder created after
// the first check stays unseen by this object.
bool IconThemeFiles::folderExists(const std::string& path) {
    if (const auto it = folders_.find(path); it != folders_.end()) return it->second;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    folders_[path] = exists;
    return exists;
}

std::optional<std::string> IconThemeFiles::inTheme(const std::string& name, const std::string& themeName,
                                                   int size, int scale) {
    const Theme* described = theme(themeName);
    if (!described) return std::nullopt;
    // The first file of the name in a folder of the theme, in any base folder.
    const auto fileIn = [&](const Folder& folder) -> std::optional<std::string> {
        // Base folders outrank formats: an ".xpm" in the first is taken before a ".png" in the
        // second.
        for (const std::string& base : baseFolders_) {
            const std::string where = base + "/" + themeName + "/" + folder.path;
            if (!folderExists(where)) continue;
            for (const std::string& extension : extensions_)
                if (std::string path = where + "/" + name + extension; regularFileAt(path)) return path;
        }
        return std::nullopt;
    };
    // Without a folder made for the size, a larger icon wins over a smaller one however near:
    // drawn smaller than it was made it looks right, while a smaller one is never enlarged.
    // Then the nearer wins, and among those as near the larger.
    std::optional<std::string> closest;
    bool closestLarger = false;
    int closestDistance = INT_MAX;
    int closestSize = 0;
    // Example for 48 at scale 1 with fixed folders 32, 128, 64 that all hold the icon: 32 is taken
    // first, 128 replaces it for being larger though 80 away, then 64 replaces that at distance
    // 16.
    for (const Folder& folder : described->folders) {
        if (matchesSize(folder, size, scale)) {
            if (auto path = fileIn(folder)) return path;
            continue;
        }
        const bool larger = largerThan(folder, size, scale);
        const int distance = sizeDistance(folder, size, scale);
        // Folders that cannot beat the current choice are dropped before any file is looked for.
        // At equal distance and equal size the one listed first stays.
        if (closest) {
            if (closestLarger && !larger) continue;
            if (larger == closestLarger &&
                (distance > closestDistance || (distance == closestDistance && folder.size <= closestSize)))
                continue;
        }
        if (auto path = fileIn(folder)) {
            closest = std::move(path);
            closestLarger = larger;
            closestDistance = distance;
            closestSize = folder.size;
        }
    }
    return closest;
}

// Goes depth first: a parent's own ancestors are searched before the next parent. `visited` is
// shared by all branches, so a theme inherited twice is searched once, and its limit also bounds
// the recursion.
std::optional<std::string> IconThemeFiles::inThemeChain(const std::string& name, const std::string& themeName,
                                                        int size, int scale, std::vector<std::string>& visited) {
    // "hicolor" comes last whatever inherits it; a theme met again is a loop.
    if (themeName == fallbackTheme || visited.size() >= maxThemes ||
        std::find(visited.begin(), visited.end(), themeName) != visited.end())
        return std::nullopt;
    visited.push_back(themeName);
    if (auto found = inTheme(name, themeName, size, scale)) return found;
    const Theme* described = theme(themeName);
    if (!described) return std::nullopt;
    const std::vector<std::string> parents = described->inherits; // `themes_` may grow meanwhile
    for (const std::string& parent : parents)
        if (auto found = inThemeChain(name, parent, size, scale, visited)) return found;
    return std::nullopt;
}

// Example: "network-wired-secure" is followed by "network-wired", then "network". The check on the
// name holds for these too, as each is a non-empty beginning of it.
std::optional<std::string> IconThemeFiles::find(const std::string& name, int size, int scale) {
    if (!plainName(name)) return std::nullopt;
    // The name itself everywhere (themes, then the pixmap folders) before any shorter name:
    // an application's own picture beats a generic one.
    for (std::string shorter = name;;) {
        // Starts empty for each name; otherwise the themes searched for the longer name would be
        // skipped for the shorter one.
        std::vector<std::string> visited;
        if (auto found = inThemeChain(shorter, theme_, size, scale, visited)) return found;
        // Called directly, not through the chain, which refuses this theme; whatever it inherits
        // is therefore not followed.
        if (auto found = inTheme(shorter, fallbackTheme, size, scale)) return found;
        if (shorter == name)
            if (auto found = inPixmapFolders(name)) return found;
        const std::size_t dash = shorter.rfind('-');
        // A dash at the very start would leave an empty name, so shortening ends there.
        if (dash == std::string::npos || dash == 0) break;
        shorter.resize(dash);
    }
    return std::nullopt;
}

// Size plays no part here: the first folder holding the name in a drawable format wins, and
// subfolders are not searched.
std::optional<std::string> IconThemeFiles::inPixmapFolders(const std::string& name) {
    for (const std::string& folder : pixmapFolders_)
        for (const std::string& extension : extensions_)
            if (std::string path = folder + "/" + name + extension; regularFileAt(path)) return path;
    return std::nullopt;
}

} // namespace tarvello
