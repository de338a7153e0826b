#include "Indexing/ConfigFingerprint.h"

#include "Support/Paths.h"

#include <algorithm>
#include <set>

namespace tarvello::ConfigFingerprint {
namespace {

constexpr std::string_view splitMarker = "|split:";

// Escapes the characters that separate the parts of the split text.
std::string escape(std::string_view path) {
    std::string out;
    for (char c : path) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case ',':
            out += "%2C";
            break;
        case ';':
            out += "%3B";
            break;
        case '|':
            out += "%7C";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += escape(list[i]);
    }
    return out;
}

std::vector<std::string> sortedStandardized(const std::vector<std::string>& paths) {
    std::set<std::string> unique;
    for (const auto& path : paths)
        unique.insert(paths::standardize(path));
    return {unique.begin(), unique.end()};
}

} // namespace

std::string make(const std::string& volumes, int contentVersion, bool indexContents,
                 const std::vector<std::string>& excludedPaths, const ScanConfig& config) {
    std::string text = volumes;
    text += "|v";
    text += std::to_string(contentVersion);
    text += '|';
    text += indexContents ? "true" : "false";
    text += '|';
    for (std::size_t i = 0; i < excludedPaths.size(); ++i) {
        if (i) text += ',';
        text += excludedPaths[i];
    }
    text += splitMarker;
    text += encode(splitOf(config));
    return text;
}

ContentSplit splitOf(const ScanConfig& config) {
    return {sortedStandardized({config.namesOnlyRoots.begin(), config.namesOnlyRoots.end()}),
            sortedStandardized(config.contentRoots)};
}

std::string encode(const ContentSplit& split) {
    return "n=" + joined(split.namesOnlyRoots) + ";c=" + joined(split.contentRoots);
}

} // namespace tarvello::ConfigFingerprint
