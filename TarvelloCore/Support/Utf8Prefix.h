#pragma once
// Cutting UTF-8 text to a number of bytes without cutting a character's bytes apart.

#include <cstddef>
#include <string_view>

namespace tarvello::text {

// The longest start of `s` of at most `maxBytes` bytes that does not end inside a
// UTF-8 sequence (the whole text when it fits).
std::string_view bytePrefix(std::string_view s, std::size_t maxBytes);

} // namespace tarvello::text
