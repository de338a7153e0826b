#pragma once
// Looks through this process's memory (its heap, stacks and anonymous mappings, in use or freed)
// for a run of bytes, given in hexadecimal so that the test itself never holds those bytes.

#include <string>

namespace tarvello::testing {

// Whether the bytes `hex` spells out are anywhere in the process's writable memory.
bool processMemoryHolds(const std::string& hex);

} // namespace tarvello::testing
