/*
 * Hands lists of two or more items to ICU's list formatter and converts the result back to UTF-8.
 * Shorter lists return early, and a failure in ICU falls back to commas, so the caller gets a text
 * either way.
 */
#include "Support/ListFormat.h"

#include "Localization/Localization.h"
#include "Support/Text.h"

#include <unicode/listformatter.h>

#include <algorithm>
#include <memory>

namespace tarvello::listformat {

std::string join(const std::vector<std::string>& items, std::string_view language) {
    if (items.size() < 2) return items.empty() ? std::string() : items.front();
    std::string tag(language);
    // ICU's own locale names use underscores, so "zh-Hans" becomes "zh_Hans".
    std::replace(tag.begin(), tag.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(icu::Locale(tag.c_str()), status));
    if (U_FAILURE(status) || !formatter) return text::join(items, ", ");
    std::vector<icu::UnicodeString> strings;
    strings.reserve(items.size());
    for (const std::string& item : items)
        strings.push_back(icu::UnicodeString::fromUTF8(item));
    icu::UnicodeString joined;
    formatter->format(strings.data(), static_cast<int32_t>(strings.size()), joined, status);
    // `status` is checked again because formatting can fail even after the formatter was created.
    if (U_FAILURE(status)) return text::join(items, ", ");
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::string join(const std::vector<std::string>& items) { return join(items, l10n::language()); }

} // namespace tarvello::listformat
