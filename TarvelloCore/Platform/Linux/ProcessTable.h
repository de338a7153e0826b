#pragma once
// The processes of the system and their parents, as /proc shows them, and the
// descendants of given processes among them.

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace tarvello::processtable {

struct Link {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0; // process group
    pid_t session = 0;
    std::uint64_t started = 0; // clock ticks after the system started

    friend bool operator==(const Link&, const Link&) = default;
};

// Every process this user may see, with its parent; empty when /proc cannot be read.
// Processes that end while the table is read are left out.
std::vector<Link> read();

// The parent of one process now; nothing (0) when it is gone or cannot be read.
pid_t parentOf(pid_t pid);

// The processes below any of `roots` (children, their children, …), the roots
// themselves left out, in no particular order. Pure.
std::vector<pid_t> descendants(const std::vector<Link>& table, const std::vector<pid_t>& roots);

// The entry of one process in the table; nullptr when it is not there.
const Link* find(const std::vector<Link>& table, pid_t pid);

} // namespace tarvello::processtable
