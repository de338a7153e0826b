#pragma once
// The GPT-2 byte-level table: every byte stands for one printable character, so any
// UTF-8 text maps reversibly onto vocabulary characters.

#include <cstdint>

namespace tarvello::bytelevel {

// Bytes 33…126, 161…172 and 174…255 stand for themselves; the other 68 bytes, in
// increasing order, for U+0100…U+0143 (the space is U+0120, the line feed U+010A).
char32_t characterOf(std::uint8_t byte);

} // namespace tarvello::bytelevel
