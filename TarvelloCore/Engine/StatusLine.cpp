#include "Engine/StatusLine.h"

#include "Localization/Localization.h"
#include "Support/Text.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tarvello::StatusLine {

namespace {

icu::Locale listLocale() {
    const std::string language = l10n::language();
    if (language == "zh-Hans") return icu::Locale("zh_Hans");
    return icu::Locale(language.c_str());
}

} // namespace

std::string joinedList(const std::vector<std::string>& pieces) {
    if (pieces.size() < 2) return pieces.empty() ? std::string() : pieces.front();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(listLocale(), status));
    if (U_FAILURE(status) || !formatter) return text::join(pieces, ", ");
    std::vector<icu::UnicodeString> items;
    items.reserve(pieces.size());
    for (const std::string& piece : pieces)
        items.push_back(icu::UnicodeString::fromUTF8(piece));
    icu::UnicodeString joined;
    formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    if (U_FAILURE(status)) return text::join(pieces, ", ");
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::string compose(std::int64_t items, std::size_t unreadableFolders,
                    std::optional<std::int64_t> meaningVectors) {
    std::vector<std::string> pieces;
    pieces.push_back(l10n::trf("%lld items indexed", {items}));
    if (unreadableFolders > 0)
        pieces.push_back(l10n::trf("%lld folders the system did not allow",
                                   {static_cast<std::int64_t>(unreadableFolders)}));
    if (meaningVectors) pieces.push_back(l10n::trf("%lld with meaning vectors", {*meaningVectors}));
    return joinedList(pieces);
}

} // namespace tarvello::StatusLine
