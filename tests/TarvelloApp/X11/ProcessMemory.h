#pragma once
// Looks through this process's memory (its heap, stacks and anonymous mappings, in use or freed)
// for a run of bytes, given in hexadecimal so that the test itself never holds those bytes.

#include <string>

namespace tarvello::testing {

// Whether the bytes `hex` spells out are anywhere in the process's writable memory: all of them
// but the first 16 or all but the last 16 (an allocator may have written over the start of a
// freed block), where they are more than 32.
bool processMemoryHolds(const std::string& hex);

} // namespace tarvello::testing
