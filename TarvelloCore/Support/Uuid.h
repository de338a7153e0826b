#pragma once
// A universally unique identifier: 16 bytes, written as 36 upper-case hexadecimal
// digits in the groups 8-4-4-4-12 ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

class RandomSource;

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Accepts the 36-character hyphenated form in either case; anything else gives nullopt.
    static std::optional<Uuid> parse(std::string_view text);
    // A random (version 4) identifier.
    static Uuid random(RandomSource& random);

    // The standard upper-case text form.
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

} // namespace tarvello
