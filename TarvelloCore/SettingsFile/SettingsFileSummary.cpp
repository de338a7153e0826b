#include "SettingsFile/SettingsFileSummary.h"

#include "Localization/Localization.h"
#include "Support/ListFormat.h"
#include "Support/Text.h"

namespace tarvello::SettingsFile {

Summary summary(const Result& result, std::string_view language, std::size_t limit) {
    Summary out;
    std::vector<std::string> parts;
    if (!result.applied.empty()) {
        // Translators: Alert title after opening a settings file.
        out.title = l10n::tr("Settings imported");
        // Translators: After opening a settings file. The argument is a list of what changed, such as
        // 'Snippets, Web searches'.
        parts.push_back(l10n::trf("Imported: %@.", {listformat::join(result.applied, language)}));
    } else if (!result.skipped.empty()) {
        // Translators: Alert title after opening a settings file whose every item was left out.
        out.title = l10n::tr("Nothing was imported");
    } else {
        // Translators: Alert title after opening a settings file that holds nothing new for this computer.
        out.title = l10n::tr("Nothing to import");
    }
    if (result.keptProtections) parts.push_back(text::shownOnOneLine(*result.keptProtections));
    if (!result.skipped.empty()) {
        // Translators: After opening a settings file; one item that was not imported, and why, follows per line.
        std::vector<std::string> lines{l10n::tr("Left out:")};
        for (std::size_t i = 0; i < result.skipped.size() && i < limit; ++i)
            lines.push_back("• " + text::shownOnOneLine(result.skipped[i].message()));
        if (result.skipped.size() > limit) {
            const auto more = static_cast<std::int64_t>(result.skipped.size() - limit);
            // Translators: After opening a settings file: the number of further items not listed above.
            lines.push_back(l10n::trf("More left out: %lld", {more}));
        }
        parts.push_back(text::join(lines, "\n"));
    }
    if (parts.empty())
        // Translators: After opening a settings file that changes nothing.
        parts.push_back(l10n::tr("Everything in the file is already in your settings."));
    out.body = text::join(parts, "\n\n");
    return out;
}

} // namespace tarvello::SettingsFile
