#include "SettingsFile/SettingsFileSummary.h"

#include "Localization/Localization.h"
#include "Support/ListFormat.h"
#include "Support/Text.h"

namespace tarvello::SettingsFile {

namespace {

// The length of a character at `i` that would break a line of the summary or turn the text's
// direction: a C0 control, DEL, a C1 control, the line and paragraph separators (U+2028,
// U+2029), and the direction embeddings, overrides and isolates (U+202A…U+202E, U+2066…U+2069).
// Zero for anything else.
std::size_t hazardAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < s.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
    if (c == 0xE2 && i + 2 < s.size()) {
        const unsigned char second = byte(i + 1), third = byte(i + 2);
        if (second == 0x80 && third >= 0xA8 && third <= 0xAE) return 3; // U+2028…U+202E
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3; // U+2066…U+2069
    }
    return 0;
}

// One line of the summary as shown: each such character as U+FFFD, as a refused folder's
// control characters are shown, so no name from the file can draw a line of its own.
std::string lineSafe(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        if (const std::size_t length = hazardAt(line, i)) {
            out += "\xEF\xBF\xBD";
            i += length;
        } else {
            out.push_back(line[i++]);
        }
    }
    return out;
}

} // namespace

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
    if (result.keptProtections) parts.push_back(lineSafe(*result.keptProtections));
    if (!result.skipped.empty()) {
        // Translators: After opening a settings file; one item that was not imported, and why, follows per line.
        std::vector<std::string> lines{l10n::tr("Left out:")};
        for (std::size_t i = 0; i < result.skipped.size() && i < limit; ++i)
            lines.push_back("• " + lineSafe(result.skipped[i].message()));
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
