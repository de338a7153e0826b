#pragma once
// The kernel's table of mounts, as /proc lists it for a thread: the file marks itself with
// POLLPRI whenever a mount is made or ended, and each read from its start gives the table
// as it is then and arms the mark again.

#include <string>

namespace tarvello::mountTable {

// Opens the table of the mounts the calling thread sees (its own mount namespace, which
// the threads it starts share), for reading and polling; -1 when there is none.
int open();

// The whole table, read from its start; empty when it cannot be read.
std::string readAll(int fd);

} // namespace tarvello::mountTable
