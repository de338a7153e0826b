#include "Support/ByteCountText.h"

#include "Localization/Localization.h"

#include <cmath>

namespace tarvello::bytecount {

std::string fileStyle(std::int64_t bytes, std::string_view decimalSeparator) {
    const bool negative = bytes < 0;
    const double magnitude = negative ? -static_cast<double>(bytes) : static_cast<double>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        const auto whole = static_cast<long long>(magnitude);
        return sign + l10n::trf("%lld bytes", {static_cast<std::int64_t>(whole)});
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int digits[] = {0, 1, 2, 2, 2, 2};
    int unit = 0;
    double value = magnitude / 1000;
    for (;;) {
        const double scale = std::pow(10.0, digits[unit]);
        const double rounded = std::round(value * scale) / scale;
        // A value that rounds up to 1000 reads better in the next unit ("1 MB", not "1000 KB").
        if (rounded < 1000 || unit == 5) {
            value = rounded;
            break;
        }
        value /= 1000;
        ++unit;
    }
    // Written from whole numbers, so the C library's numeric locale cannot change the separator.
    const auto scaled = static_cast<long long>(std::llround(value * std::pow(10.0, digits[unit])));
    long long whole = scaled;
    std::string fraction;
    for (int i = 0; i < digits[unit]; ++i) {
        fraction.insert(fraction.begin(), static_cast<char>('0' + whole % 10));
        whole /= 10;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string number = std::to_string(whole);
    if (!fraction.empty()) number += std::string(decimalSeparator) + fraction;
    return sign + number + " " + units[unit];
}

std::string fileStyle(std::int64_t bytes) {
    // German writes a decimal comma; the other languages of the table a point.
    return fileStyle(bytes, l10n::language() == "de" ? "," : ".");
}

} // namespace tarvello::bytecount
