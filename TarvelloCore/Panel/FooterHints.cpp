/*
 * Builds the footer's texts from the row's kind: the switch gives what Return does, then the hints
 * shared between kinds are appended. all() collects its list by running forKind() over the kinds,
 * so both share one set of texts.
 */
#include "Panel/FooterHints.h"

#include "Localization/Localization.h"

#include <algorithm>

namespace tarvello::FooterHints {

std::vector<std::string> forKind(RowKind kind, bool canSearchGoogle) {
    std::vector<std::string> hints;
    switch (kind) {
    case RowKind::file:
        hints = {l10n::tr("↩ open"), l10n::tr("Ctrl+↩ reveal"), l10n::tr("Alt+↩ copy path")};
        break;
    case RowKind::copy:
        hints = {l10n::tr("↩ copy")};
        break;
    case RowKind::open:
        hints = {l10n::tr("↩ open")};
        break;
    case RowKind::run:
        hints = {l10n::tr("↩ run")};
        break;
    case RowKind::search:
        hints = {l10n::tr("↩ search")};
        break;
    case RowKind::hint:
        break;
    }
    if (canSearchGoogle) hints.push_back(l10n::tr("Shift+↩ Google"));
    // Placed after the web search, so a file row ends with Google, hide, close.
    if (kind == RowKind::file) hints.push_back(l10n::tr("Ctrl+⌫ hide"));
    hints.push_back(l10n::tr("esc close"));
    return hints;
}

std::vector<std::string> all() {
    std::vector<std::string> texts;
    for (const RowKind kind :
         {RowKind::file, RowKind::copy, RowKind::open, RowKind::run, RowKind::search, RowKind::hint}) {
        // Passing true brings in the web-search hint; repeats such as "↩ open", given by file and
        // open rows alike, are dropped.
        for (std::string& hint : forKind(kind, true))
            if (std::find(texts.begin(), texts.end(), hint) == texts.end()) texts.push_back(std::move(hint));
    }
    return texts;
}

} // namespace tarvello::FooterHints
