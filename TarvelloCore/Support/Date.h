#pragma once
// A point in time: seconds since 1970-01-01 00:00:00 UTC, as the databases store it.

#include <compare>

namespace tarvello {

struct Date {
    double secondsSince1970 = 0;

    constexpr Date() = default;
    constexpr explicit Date(double seconds) : secondsSince1970(seconds) {}

    constexpr Date adding(double seconds) const { return Date(secondsSince1970 + seconds); }
    constexpr double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

} // namespace tarvello
