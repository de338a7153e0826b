#include "Platform/Linux/DesktopExec.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::DesktopExec {
namespace {

// One argument with its field codes removed; `onlyCode` tells whether it consisted of field
// codes and nothing else.
std::string withoutFieldCodes(const std::string& argument, bool& onlyCode) {
    std::string out;
    bool sawCode = false;
    bool sawText = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%' && i + 1 < argument.size()) {
            const char code = argument[++i];
            if (code == '%') {
                out += '%';
                sawText = true;
            } else {
                sawCode = true; // any other field code is left out
            }
            continue;
        }
        out += argument[i];
        sawText = true;
    }
    onlyCode = sawCode && !sawText;
    return out;
}

} // namespace

std::optional<std::vector<std::string>> arguments(std::string_view exec) {
    const std::string line(exec);
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size() &&
                       (line[i + 1] == '"' || line[i + 1] == '`' || line[i + 1] == '$' || line[i + 1] == '\\')) {
                current += line[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(current));
            current.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(std::move(current));

    std::vector<std::string> result;
    for (const auto& word : words) {
        bool onlyCode = false;
        std::string argument = withoutFieldCodes(word, onlyCode);
        if (!onlyCode) result.push_back(std::move(argument));
    }
    if (result.empty() || result.front().empty()) return std::nullopt;
    return result;
}

bool isProgram(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findProgram(const std::string& name, std::string_view searchPath) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return name;
    if (name.find('/') != std::string::npos) return std::nullopt; // relative paths are not looked up
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        const std::string_view folder = searchPath.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = std::string(folder) + "/" + name;
            if (isProgram(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace tarvello::DesktopExec
