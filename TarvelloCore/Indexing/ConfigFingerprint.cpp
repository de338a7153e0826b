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

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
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

std::optional<std::vector<std::string>> list(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t end = text.find(',', i);
        if (end == std::string_view::npos) end = text.size();
        auto path = unescape(text.substr(i, end - i));
        if (!path) return std::nullopt;
        out.push_back(std::move(*path));
        i = end + 1;
    }
    return out;
}

std::vector<std::string> sortedStandardized(const std::vector<std::string>& paths) {
    std::set<std::string> unique;
    for (const auto& path : paths)
        unique.insert(paths::standardize(path));
    return {unique.begin(), unique.end()};
}

bool readsContent(const ContentSplit& split, const std::string& path) {
    auto under = [&](const std::vector<std::string>& roots) {
        return std::any_of(roots.begin(), roots.end(),
                           [&](const std::string& root) { return paths::isSameOrUnder(path, root); });
    };
    return !under(split.namesOnlyRoots) || under(split.contentRoots);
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

std::optional<ContentSplit> decode(std::string_view fingerprint) {
    const std::size_t marker = fingerprint.rfind(splitMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view text = fingerprint.substr(marker + splitMarker.size());
    const std::size_t semicolon = text.find(';');
    if (text.substr(0, 2) != "n=" || semicolon == std::string_view::npos ||
        text.substr(semicolon + 1, 2) != "c=")
        return std::nullopt;
    auto names = list(text.substr(2, semicolon - 2));
    auto content = list(text.substr(semicolon + 3));
    if (!names || !content) return std::nullopt;
    return ContentSplit{std::move(*names), std::move(*content)};
}

std::vector<std::string> changedContentFolders(const ContentSplit& before, const ContentSplit& now) {
    // Which of these folders hold a path decides whether the path is read, so the
    // answer is the same everywhere below one of them down to the next: comparing
    // the folders themselves finds every place where the answer changed.
    std::set<std::string> boundaries;
    for (const auto* split : {&before, &now}) {
        boundaries.insert(split->namesOnlyRoots.begin(), split->namesOnlyRoots.end());
        boundaries.insert(split->contentRoots.begin(), split->contentRoots.end());
    }
    std::vector<std::string> changed;
    for (const auto& folder : boundaries) {
        if (readsContent(before, folder) == readsContent(now, folder)) continue;
        bool nested = std::any_of(changed.begin(), changed.end(), [&](const std::string& outer) {
            return paths::isSameOrUnder(folder, outer);
        });
        if (!nested) changed.push_back(folder);
    }
    return changed;
}

} // namespace tarvello::ConfigFingerprint
