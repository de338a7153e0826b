/*
 * Lists translation codes and matches the user's first preferred language against the beta ones.
 */
#include "Localization/TarvelloLanguages.h"

#include "Localization/Localization.h"

#include <algorithm>

namespace tarvello::TarvelloLanguages {

const std::vector<std::string>& shipping() {
    static const std::vector<std::string> codes{"de", "ja", "zh-Hans"};
    return codes;
}

const std::vector<std::string>& beta() {
    static const std::vector<std::string> codes{"de", "ja", "zh-Hans"};
    return codes;
}

std::string betaNotice() {
    return l10n::betaNote();
}

std::optional<std::string> betaLanguage(const std::vector<std::string>& preferred) {
    if (preferred.empty()) return std::nullopt;
    // Later preferences are ignored: "fr" followed by "de" gives nothing.
    std::string first = preferred.front();
    std::replace(first.begin(), first.end(), '_', '-');
    for (const auto& code : beta())
        if (first == code || first.rfind(code + "-", 0) == 0) return code;
    return std::nullopt;
}

} // namespace tarvello::TarvelloLanguages
