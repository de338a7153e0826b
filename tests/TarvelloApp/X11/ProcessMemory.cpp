#include "TarvelloApp/X11/ProcessMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace tarvello::testing {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The `i`th byte the hex spells, worked out where it is compared: the whole run is never built.
unsigned char byteAt(const std::string& hex, std::size_t i) {
    return static_cast<unsigned char>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
}

// Whether the block holds the bytes from `from` to `to` of those the hex spells.
bool holds(const std::vector<unsigned char>& block, std::size_t size, const std::string& hex, std::size_t from,
           std::size_t to) {
    const std::size_t length = to - from;
    if (size < length) return false;
    const unsigned char first = byteAt(hex, from);
    for (std::size_t at = 0; at + length <= size; ++at) {
        if (block[at] != first) continue;
        std::size_t i = 1;
        while (i < length && block[at + i] == byteAt(hex, from + i))
            ++i;
        if (i == length) return true;
    }
    return false;
}

// The allocator (the sanitizer's among them) writes its own data over the first bytes of a block
// it takes back: the bytes are looked for without their first 16, and without their last 16.
bool holds(const std::vector<unsigned char>& block, std::size_t size, const std::string& hex) {
    const std::size_t length = hex.size() / 2;
    if (length <= 32) return holds(block, size, hex, 0, length);
    return holds(block, size, hex, 16, length) || holds(block, size, hex, 0, length - 16);
}

} // namespace

bool processMemoryHolds(const std::string& hex) {
    const std::size_t length = hex.size() / 2;
    // Read through the kernel, not through pointers: freed memory and the sanitizer's red zones
    // are read like any other.
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) return false;
    std::ifstream maps("/proc/self/maps");
    std::vector<unsigned char> block;
    constexpr std::size_t blockSize = 1u << 20;
    bool found = false;
    for (std::string line; !found && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
        if (!path.empty() && path.rfind("[heap]", 0) != 0 && path.rfind("[stack", 0) != 0 &&
            path.rfind("[anon", 0) != 0)
            continue;
        const auto dash = range.find('-');
        const std::uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The sanitizer's shadow of the whole address space is terabytes of reserved zeros.
        if (end - start > (1ull << 30)) continue;
        for (std::uint64_t at = start; !found && at < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize + length, end - at));
            block.resize(want);
            const ssize_t got = ::pread(memory, block.data(), want, static_cast<off_t>(at));
            if (got > 0) found = holds(block, static_cast<std::size_t>(got), hex);
            at += blockSize;
        }
    }
    ::close(memory);
    return found;
}

} // namespace tarvello::testing
