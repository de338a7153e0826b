/*
 * Rounds a fraction down to whole per cents and has ICU write the number for a given or the
 * default locale.
 */
#include "Support/PercentFormat.h"

#include <unicode/numfmt.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvello::percentformat {

namespace {

// The tiny amount added before rounding down makes up for binary fractions: 0.29 * 100 comes out
// just below 29 and would read 28, while 0.999 still gives 99.
std::string written(double fraction, const icu::Locale& locale) {
    // Whole per cents, decided here, so that the format only writes them.
    const double percent = std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 1e-9);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(locale, status));
    if (U_FAILURE(status) || !format) return std::to_string(static_cast<int>(percent)) + "%";
    format->setMaximumFractionDigits(0);
    icu::UnicodeString written;
    // The percent format multiplies by 100 itself, so 42 goes in as 0.42.
    format->format(percent / 100, written);
    std::string out;
    written.toUTF8String(out);
    return out;
}

} // namespace

std::string whole(double fraction, std::string_view locale) {
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '-', '_');
    return written(fraction, icu::Locale(tag.c_str()));
}

std::string whole(double fraction) {
    return written(fraction, icu::Locale::getDefault());
}

} // namespace tarvello::percentformat
