#include "Support/JsonValues.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarvello::jsonvalues {

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (high < 0 || n > static_cast<std::uint64_t>(high)) return std::nullopt;
        const auto s = static_cast<std::int64_t>(n);
        if (s < low) return std::nullopt;
        return s;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < low || n > high) return std::nullopt;
        return n;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // 2^63 is the first double past the signed 64-bit range.
        if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
        const auto n = static_cast<std::int64_t>(d);
        if (n < low || n > high) return std::nullopt;
        return n;
    }
    return std::nullopt;
}

bool nestedDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace tarvello::jsonvalues
