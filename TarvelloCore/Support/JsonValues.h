#pragma once
// Reading plain values out of stored JSON, where a hand-edited file may hold a
// number in another form than the one written.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello::jsonvalues {

// A whole number in [low, high]. An integer of either sign is taken when in range; a
// floating-point number only when it holds a whole number ("3.0" counts as 3) inside
// the signed 64-bit range; anything else (text, Boolean, null, NaN, 2.5) gives nothing.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value,
                                        std::int64_t low = std::numeric_limits<std::int64_t>::min(),
                                        std::int64_t high = std::numeric_limits<std::int64_t>::max());

// Whether the JSON text nests arrays and objects more than `limit` levels deep. Only
// brackets outside strings count; the text need not be valid JSON. A stored document
// nested thousands deep is refused before it is parsed: writing it back with
// indentation would grow with the square of its depth.
bool nestedDeeperThan(std::string_view text, std::size_t limit);

// Appends the value as dump(2) writes it (two spaces a level, broken UTF-8 in a text as
// U+FFFD), as a value that stands `indent` spaces deep: the lines after its first begin
// with `indent` more spaces. Nothing else is built: no copy of the value, no text of it alone.
void appendIndented(std::string& out, const nlohmann::json& value, unsigned indent);

// The values a JSON value holds, itself included, as the bounds count them.
std::size_t elementsOf(const nlohmann::json& value);

} // namespace tarvello::jsonvalues
