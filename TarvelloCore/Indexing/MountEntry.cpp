/*
 * Reads the kernel's mount table into entries. `parseTable` cuts the text into lines and
 * `parseLine` splits a line at its spaces, finds the "-" behind the optional fields and fills an
 * entry. Escapes are decoded after the split, because a decoded space in a mount point would
 * otherwise break its field in two.
 */
#include "Indexing/MountEntry.h"

#include <charconv>

namespace tarvello {
namespace {

// The pieces point into `line` and are valid only as long as its text. A run of spaces yields no
// empty piece.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size()) break;
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

template <class Number> bool number(std::string_view text, Number& out) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "12a" fails, although `out` then already holds 12.
    return error == std::errc() && end == text.data() + text.size();
}

// Compares whole items, so "ro" is not found in "errors=remount-ro".
bool hasOption(std::string_view list, std::string_view option) {
    std::size_t i = 0;
    while (i <= list.size()) {
        std::size_t end = list.find(',', i);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(i, end - i) == option) return true;
        i = end + 1;
    }
    return false;
}

} // namespace

bool MountEntry::isReadOnly() const {
    return hasOption(options, "ro") || hasOption(superOptions, "ro");
}

std::string MountEntry::unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            // Exactly three octal digits follow.
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit of at most 3 keeps the
            // value within one byte; any other backslash is copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool MountEntry::parseLine(std::string_view line, MountEntry& out) {
    const std::vector<std::string_view> parts = fields(line);
    // Six fixed fields, any number of optional ones, "-", then three more.
    if (parts.size() < 6) return false;
    // Starting behind the fixed fields keeps a mount point named "-" from passing for the
    // separator. Without a separator `dash` ends at the number of parts, and the next test rejects
    // the line.
    std::size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-")
        ++dash;
    // The file system type and the source must follow the "-"; the super options may be missing.
    if (dash + 2 >= parts.size()) return false;
    // Filled on the side, so `out` stays untouched when a later field is malformed.
    MountEntry entry;
    if (!number(parts[0], entry.mountID) || !number(parts[1], entry.parentID)) return false;
    const std::string_view device = parts[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos || !number(device.substr(0, colon), entry.major) ||
        !number(device.substr(colon + 1), entry.minor))
        return false;
    entry.root = unescape(parts[3]);
    entry.mountPoint = unescape(parts[4]);
    entry.options = std::string(parts[5]);
    entry.fileSystem = unescape(parts[dash + 1]);
    entry.source = unescape(parts[dash + 2]);
    entry.superOptions = dash + 3 < parts.size() ? std::string(parts[dash + 3]) : std::string();
    out = std::move(entry);
    return true;
}

std::vector<MountEntry> MountEntry::parseTable(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find('\n', i);
        // A last line without a line feed is still parsed.
        if (end == std::string_view::npos) end = text.size();
        MountEntry entry;
        if (parseLine(text.substr(i, end - i), entry)) entries.push_back(std::move(entry));
        i = end + 1;
    }
    return entries;
}

} // namespace tarvello
