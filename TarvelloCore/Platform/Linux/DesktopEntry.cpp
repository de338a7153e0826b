/*
 * Turns the text of a desktop file into a DesktopEntry and answers questions about the result.
 * Control runs from isApplicationEntry through the name test and read to parse, which walks the
 * text line by line and fills the fields; isShownApplication and isInstalled then judge them.
 * Localised values are kept under their locale tags while parsing and are chosen only when
 * displayName or description is given a locale, so one parsed entry serves any locale. No state is
 * shared between calls: the entry holds its own copies of the text.
 */
#include "Platform/Linux/DesktopEntry.h"

#include "Platform/Linux/DesktopExec.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvello {

namespace {

constexpr std::string_view suffix = ".desktop";
// Desktop files are a few kilobytes; anything larger is not read past this.
constexpr std::size_t maxBytes = 256 * 1024;
// Where programs are looked for when the program has no PATH, as the C library does.
constexpr std::string_view defaultSearchPath = "/usr/bin:/bin";

// Looks at the last path component only, so a dot folder earlier in the path does not count. The
// size must exceed the suffix, so a file called just ".desktop" is refused.
bool hasDesktopSuffix(const std::string& path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                       : std::string_view(path).substr(slash + 1);
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The carriage return goes only from the end, where files with CRLF line ends leave it; otherwise
// "[Desktop Entry]\r" would not equal the group header in parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The escapes of string values: \s \n \t \r \\.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash. Exec values rely on this: \" passes through
        // whole, and DesktopExec undoes it later as part of its own quoting.
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Exact and case-sensitive: "True" and "1" count as false.
bool isTrue(std::string_view value) { return value == "true"; }

// The locale tag inside "Key[tag]", or nothing when `key` is not a localised form of `base`.
std::optional<std::string_view> localeTag(std::string_view key, std::string_view base) {
    // The tag needs at least one character: "Name[]" has 6, which is not more than 4 + 2, and is
    // refused. "Name[de]" has 8 and gives the 2 characters from position 5, "de".
    if (key.size() <= base.size() + 2 || key.substr(0, base.size()) != base || key[base.size()] != '[' ||
        key.back() != ']')
        return std::nullopt;
    return key.substr(base.size() + 1, key.size() - base.size() - 2);
}

// The value for a POSIX locale ("de_DE.UTF-8@euro"): the best localised one by the
// desktop-entry matching order (lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang),
// else the plain one.
std::string localized(const std::string& plain, const std::map<std::string, std::string>& values,
                      std::string_view locale) {
    if (values.empty()) return plain;
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding is ignored.
    std::string_view rest = locale;
    std::string_view modifier;
    // The modifier is split off before the encoding is cut, since it comes after it:
    // "de_DE.UTF-8@euro" gives "euro" and "de_DE.UTF-8", then "de_DE". Cutting at the dot first
    // would lose the modifier.
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    std::string_view lang = rest;
    std::string_view country;
    if (auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        lang = rest.substr(0, underscore);
        country = rest.substr(underscore + 1);
    }
    // Most specific first: "de_DE.UTF-8@euro" tries "de_DE@euro", "de_DE", "de@euro", "de". An
    // empty locale yields no candidates and so the plain value.
    std::vector<std::string> candidates;
    if (!lang.empty()) {
        std::string l(lang);
        if (!country.empty() && !modifier.empty())
            candidates.push_back(l + "_" + std::string(country) + "@" + std::string(modifier));
        if (!country.empty()) candidates.push_back(l + "_" + std::string(country));
        if (!modifier.empty()) candidates.push_back(l + "@" + std::string(modifier));
        candidates.push_back(l);
    }
    for (const std::string& tag : candidates) {
        auto it = values.find(tag);
        // An empty translation is passed over, so a less specific tag or the plain value can still
        // supply text.
        if (it != values.end() && !it->second.empty()) return it->second;
    }
    return plain;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool found = false;
    bool inGroup = false;
    std::size_t start = 0;
    // With <=, the rest after the last newline is handled too, even when empty; start then becomes
    // size + 1 and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            // Only the first such group counts.
            if (inGroup && found) break;
            found = found || inGroup;
            continue;
        }
        // Keys of other groups, such as an action's own Name or Exec, must not overwrite those of
        // the entry.
        if (!inGroup) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives. When a key is repeated, the last value wins.
        std::string value = unescape(trim(line.substr(equals + 1)));
        if (key == "Type") {
            entry.type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (auto tag = localeTag(key, "Name")) {
            // The tag is a view into the text being parsed, so it is copied for an entry that may
            // outlive that text.
            entry.localizedNames[std::string(*tag)] = value;
        } else if (key == "GenericName") {
            entry.genericName = value;
        } else if (auto tag = localeTag(key, "GenericName")) {
            entry.localizedGenericNames[std::string(*tag)] = value;
        } else if (key == "Comment") {
            entry.comment = value;
        } else if (auto tag = localeTag(key, "Comment")) {
            entry.localizedComments[std::string(*tag)] = value;
        } else if (key == "Exec") {
            entry.exec = value;
        } else if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "Path") {
            entry.path = value;
        } else if (key == "Terminal") {
            entry.terminal = isTrue(value);
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "NoDisplay") {
            entry.noDisplay = isTrue(value);
        } else if (key == "Hidden") {
            entry.hidden = isTrue(value);
        }
    }
    if (!found) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::string& path) {
    std::optional<std::string> text = fileio::readRegularFileStart(path, maxBytes);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::string DesktopEntry::displayName(std::string_view locale) const {
    return localized(name, localizedNames, locale);
}

std::string DesktopEntry::description(std::string_view locale) const {
    std::string text = localized(comment, localizedComments, locale);
    // GenericName is the fallback only when neither a matching translation nor the plain Comment
    // has text.
    if (text.empty()) text = localized(genericName, localizedGenericNames, locale);
    return text;
}

bool DesktopEntry::isShownApplication() const { return type == "Application" && !noDisplay && !hidden; }

bool DesktopEntry::isInstalled(std::string_view searchPath) const {
    if (tryExec.empty()) return true;
    // findProgram takes an absolute name as it is; here it has to be there.
    const auto program = DesktopExec::findProgram(tryExec, searchPath);
    return program && DesktopExec::isProgram(*program);
}

bool DesktopEntry::hasLauncherName(std::string_view path) {
    return paths::lowercasedExtension(paths::lastComponent(path)) == "desktop";
}

bool DesktopEntry::isApplicationEntry(const std::string& path, std::string_view searchPath) {
    if (!hasDesktopSuffix(path)) return false;
    auto entry = read(path);
    // The TryExec search comes last, so the search path is looked through only for entries the
    // menus would show.
    return entry && entry->isShownApplication() && entry->isInstalled(searchPath);
}

bool DesktopEntry::isApplicationEntry(const std::string& path) {
    const char* searchPath = std::getenv("PATH");
    // Only an unset PATH gets the default. One that is set but empty is used as it is, and a bare
    // TryExec name is then found nowhere.
    return isApplicationEntry(path, searchPath ? searchPath : defaultSearchPath);
}

} // namespace tarvello
