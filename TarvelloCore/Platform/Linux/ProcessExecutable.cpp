#include "Platform/Linux/ProcessExecutable.h"

#include "Support/FileIO.h"

#include <string_view>
#include <unistd.h>

namespace tarvello::ProcessExecutable {

std::optional<std::string> fileName(long pid, const std::string& procRoot) {
    if (pid <= 0) return std::nullopt;
    char target[4096];
    const std::string link = procRoot + "/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string_view path(target, static_cast<std::size_t>(length));
    // A program replaced on disk while it runs (an update) is still the same program.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
    const auto slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (file.empty()) return std::nullopt;
    return std::string(file);
}

std::optional<std::string> name(long pid, const std::string& procRoot) {
    if (pid <= 0) return std::nullopt;
    if (auto file = fileName(pid, procRoot)) return file;

    auto comm = fileio::readRegularFileStart(procRoot + "/" + std::to_string(pid) + "/comm", 64);
    if (!comm) return std::nullopt;
    while (!comm->empty() && (comm->back() == '\n' || comm->back() == '\0'))
        comm->pop_back();
    if (comm->empty()) return std::nullopt;
    return comm;
}

std::optional<std::vector<std::string>> commandLine(long pid, const std::string& procRoot) {
    if (pid <= 0) return std::nullopt;
    // The kernel gives the words each ended by a NUL. A command line longer than the limit
    // loses the word it is cut in, never keeps a piece of it that could pass for a whole one.
    constexpr std::size_t limit = 256 * 1024;
    auto text = fileio::readRegularFileStart(procRoot + "/" + std::to_string(pid) + "/cmdline", limit + 1);
    if (!text) return std::nullopt;
    if (text->size() > limit) {
        const auto lastEnd = text->rfind('\0', limit - 1);
        text->resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    if (text->empty()) return std::nullopt;
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        words.emplace_back(*text, start, end - start);
        start = end + 1;
    }
    return words;
}

} // namespace tarvello::ProcessExecutable
