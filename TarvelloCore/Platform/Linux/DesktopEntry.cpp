#include "Platform/Linux/DesktopEntry.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvello::DesktopEntry {
namespace {

constexpr std::string_view suffix = ".desktop";
// Desktop files are a few kilobytes; anything larger is not read past this.
constexpr std::size_t maxBytes = 256 * 1024;

bool hasDesktopSuffix(const std::string& path) {
    auto slash = path.rfind('/');
    std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Reads a regular file, never blocking on a pipe or device that carries the name.
std::optional<std::string> readRegularFile(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[16384];
    while (data.size() < maxBytes) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (data.size() > maxBytes) data.resize(maxBytes);
    return data;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            switch (n) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                out.push_back('\\');
                out.push_back(n);
                break;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The keys of the "[Desktop Entry]" group, values unescaped.
std::map<std::string, std::string> mainGroup(const std::string& data) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    bool seenGroup = false;
    std::size_t start = 0;
    while (start <= data.size()) {
        auto end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string_view line = trim(std::string_view(data).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inGroup) break; // the main group ended
            inGroup = !seenGroup && line == "[Desktop Entry]";
            seenGroup = true;
            continue;
        }
        if (!inGroup) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(trim(line.substr(0, eq)));
        if (key.empty()) continue;
        keys.emplace(std::move(key), unescape(trim(line.substr(eq + 1))));
    }
    return keys;
}

bool isTrue(const std::map<std::string, std::string>& keys, const std::string& key) {
    auto it = keys.find(key);
    return it != keys.end() && it->second == "true";
}

std::vector<std::string> localeKeys(const std::string& language) {
    std::vector<std::string> out;
    std::string lang = language;
    for (char& c : lang)
        if (c == '-') c = '_';
    if (lang.empty() || lang == "en") return out;
    if (lang == "zh_Hans") {
        out.push_back("zh_CN");
        out.push_back("zh_SG");
    } else if (lang == "zh_Hant") {
        out.push_back("zh_TW");
        out.push_back("zh_HK");
    }
    out.push_back(lang);
    auto cut = lang.find('_');
    if (cut != std::string::npos) out.push_back(lang.substr(0, cut));
    return out;
}

} // namespace

bool isApplicationEntry(const std::string& path) {
    if (!hasDesktopSuffix(path)) return false;
    auto data = readRegularFile(path);
    if (!data) return false;
    auto keys = mainGroup(*data);
    auto type = keys.find("Type");
    if (type == keys.end() || type->second != "Application") return false;
    return !isTrue(keys, "NoDisplay") && !isTrue(keys, "Hidden");
}

std::optional<std::string> displayName(const std::string& path, const std::string& language) {
    auto data = readRegularFile(path);
    if (!data) return std::nullopt;
    auto keys = mainGroup(*data);
    for (const auto& locale : localeKeys(language)) {
        auto it = keys.find("Name[" + locale + "]");
        if (it != keys.end() && !it->second.empty()) return it->second;
    }
    auto it = keys.find("Name");
    if (it == keys.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

} // namespace tarvello::DesktopEntry
