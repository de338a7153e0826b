/*
 * Helpers for stored JSON, some working on the raw text and some on a parsed value.
 * nestedDeeperThan scans characters and can run before parsing, while the others take a value
 * already built. They share no state.
 */
#include "Support/JsonValues.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace tarvello::jsonvalues {

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    // Must come before the next test, since is_number_integer() is also true for unsigned values,
    // and one above 2^63 - 1 would turn negative when read as signed.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // A negative `high` is ruled out before the cast, which would turn -1 into the largest
        // unsigned number and let everything pass.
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
            // Stops at the first bracket past the limit: "[[1]]" with limit 1 answers true at the
            // second one.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Done only above zero, as a stray closing bracket would wrap the unsigned count.
            --depth;
        }
    }
    return false;
}

void appendIndented(std::string& out, const nlohmann::json& value, unsigned indent) {
    // The library's inner serializer is used because dump() returns a string of its own and takes
    // no starting indentation.
    nlohmann::detail::serializer<nlohmann::json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(out), ' ',
        nlohmann::json::error_handler_t::replace);
    serializer.dump(value, /*pretty_print=*/true, /*ensure_ascii=*/false, /*indent_step=*/2, indent);
}

std::size_t elementsOf(const nlohmann::json& value) {
    std::size_t count = 0;
    // A list of pending values replaces recursion, so deep nesting cannot exhaust the call stack.
    // Object keys are not counted: {"a":[1,2]} gives 4.
    std::vector<const nlohmann::json*> open{&value};
    while (!open.empty()) {
        const nlohmann::json* next = open.back();
        open.pop_back();
        ++count;
        if (next->is_structured())
            for (const nlohmann::json& inner : *next)
                open.push_back(&inner);
    }
    return count;
}

} // namespace tarvello::jsonvalues
