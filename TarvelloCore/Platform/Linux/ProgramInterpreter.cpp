#include "Platform/Linux/ProgramInterpreter.h"

#include "Support/FileIO.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>

namespace tarvello::ProgramInterpreter {

namespace {

// The start of a program that names its interpreter: the kernel reads at most 256 bytes of a
// "#!" line, and an ELF program's loader name lies near its start, after the program headers.
constexpr std::size_t startBytes = 16384;
constexpr std::size_t scriptLineBytes = 256;
// The kernel follows scripts run by scripts this deep.
constexpr int maxDepth = 5;

std::optional<std::string> scriptInterpreter(std::string_view start) {
    std::string_view line = start.substr(2, scriptLineBytes - 2);
    line = line.substr(0, line.find('\n'));
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    line.remove_prefix(first);
    // What follows the first blank is one argument for it; a carriage return stays in the name.
    const std::string_view name = line.substr(0, line.find_first_of(std::string_view(" \t\0", 3)));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// The loader an ELF program names in its PT_INTERP header, of either width and byte order.
std::optional<std::string> elfInterpreter(std::string_view start) {
    if (start.size() < 52 || start.substr(0, 4) != "\x7F"
                                                   "ELF")
        return std::nullopt;
    const char width = start[4], order = start[5];
    if ((width != 1 && width != 2) || (order != 1 && order != 2)) return std::nullopt;
    const bool wide = width == 2, little = order == 1;
    // The unsigned number of `size` bytes at `offset`; nothing past the bytes read.
    auto number = [&](std::uint64_t offset, std::size_t size) -> std::optional<std::uint64_t> {
        if (offset > start.size() || size > start.size() - offset) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t at = little ? offset + size - 1 - i : offset + i;
            value = (value << 8) | static_cast<unsigned char>(start[at]);
        }
        return value;
    };
    const auto headers = wide ? number(32, 8) : number(28, 4);
    const auto headerSize = wide ? number(54, 2) : number(42, 2);
    const auto headerCount = wide ? number(56, 2) : number(44, 2);
    if (!headers || !headerSize || !headerCount || *headers > start.size()) return std::nullopt;
    constexpr std::uint64_t interpreterType = 3; // PT_INTERP
    for (std::uint64_t i = 0; i < *headerCount; ++i) {
        const std::uint64_t header = *headers + i * *headerSize;
        const auto type = number(header, 4);
        if (!type) return std::nullopt;
        if (*type != interpreterType) continue;
        const auto offset = wide ? number(header + 8, 8) : number(header + 4, 4);
        const auto size = wide ? number(header + 32, 8) : number(header + 16, 4);
        if (!offset || !size || *offset > start.size() || *size > start.size() - *offset) return std::nullopt;
        std::string_view name = start.substr(*offset, *size);
        name = name.substr(0, name.find('\0'));
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }
    return std::nullopt;
}

std::string resolved(const std::string& name, const std::string& folder) {
    if (name.starts_with('/') || folder.empty()) return name;
    return folder + "/" + name;
}

} // namespace

std::optional<std::string> named(const std::string& program) {
    const auto start = fileio::readRegularFileStart(program, startBytes);
    if (!start) return std::nullopt;
    if (start->starts_with("#!")) return scriptInterpreter(*start);
    return elfInterpreter(*start);
}

std::optional<std::string> missing(const std::string& program, const std::string& workingFolder) {
    std::string current = resolved(program, workingFolder);
    for (int depth = 0; depth < maxDepth; ++depth) {
        const auto interpreter = named(current);
        if (!interpreter) return std::nullopt;
        current = resolved(*interpreter, workingFolder);
        struct stat info {};
        if (::stat(current.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return interpreter;
    }
    return std::nullopt;
}

} // namespace tarvello::ProgramInterpreter
