#include "Platform/Linux/DesktopExec.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::DesktopExec {
namespace {

// One argument with its field codes removed; `onlyCode` tells whether it consisted of field
// codes and nothing else, `anyCode` (where given) whether it held one.
std::string withoutFieldCodes(const std::string& argument, bool& onlyCode, bool* anyCode = nullptr) {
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
    if (anyCode) *anyCode = sawCode;
    return out;
}

// The words of the Exec value with its quoting undone; nothing when the quoting is broken.
std::optional<std::vector<std::string>> splitWords(std::string_view exec) {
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
    return words;
}

} // namespace

std::optional<std::vector<Word>> words(std::string_view exec) {
    const auto split = splitWords(exec);
    if (!split) return std::nullopt;
    std::vector<Word> found;
    for (const auto& word : *split) {
        Word one;
        one.text = withoutFieldCodes(word, one.onlyFieldCode, &one.fieldCode);
        found.push_back(std::move(one));
    }
    return found;
}

std::optional<std::vector<std::string>> arguments(std::string_view exec) {
    const auto all = words(exec);
    if (!all) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& word : *all)
        if (!word.onlyFieldCode) result.push_back(word.text);
    if (result.empty() || result.front().empty()) return std::nullopt;
    return result;
}

std::optional<std::vector<std::string>> fixedArguments(std::string_view exec) {
    const auto all = words(exec);
    if (!all || all->empty()) return std::nullopt;
    std::vector<std::string> fixed;
    // What an argument with a field code passes depends on what the program opens.
    for (std::size_t i = 1; i < all->size(); ++i)
        if (!(*all)[i].fieldCode) fixed.push_back((*all)[i].text);
    return fixed;
}

bool isBareSwitch(const std::string& word) {
    if (word.size() == 2 && word[0] == '-' && word[1] != '-') return true;
    return word.size() > 2 && word.starts_with("--") && word.find('=') == std::string::npos;
}

bool commandLineFits(const std::vector<std::string>& fixed, const std::vector<std::string>& commandLine) {
    // A bare switch may be left out. Everything else (a script, a module, a jar, a command, a
    // switch with its value joined to it) names what the program runs, and is looked for in
    // order.
    std::size_t next = 1; // the words after the program
    for (const auto& argument : fixed) {
        if (isBareSwitch(argument)) continue;
        while (next < commandLine.size() && commandLine[next] != argument)
            ++next;
        if (next >= commandLine.size()) return false;
        ++next;
    }
    return true;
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
