#pragma once
// Standard base64 (RFC 4648, "+" and "/"), read strictly: no white space or line
// breaks, a length that is a multiple of four, "=" padding exactly where the data
// needs it and nowhere else, and unused bits of the last character zero. Lenient
// decoders accept more than one text for the same bytes; a signature must not.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::base64 {

std::optional<std::string> decodeStrict(std::string_view text);
std::string encode(std::string_view bytes);

} // namespace tarvello::base64
