/*
 * Builds the index status text from pieces collected in a fixed order, leaving out those that do
 * not apply, and hands them to the localised list join.
 */
#include "Engine/StatusLine.h"

#include "Localization/Localization.h"
#include "Support/ListFormat.h"

namespace tarvello::StatusLine {

std::string compose(std::int64_t items, std::size_t unreadableFolders,
                    std::optional<std::int64_t> meaningVectors) {
    std::vector<std::string> pieces;
    pieces.push_back(l10n::trf("%lld items indexed", {items}));
    if (unreadableFolders > 0)
        pieces.push_back(l10n::trf("%lld folders the system did not allow",
                                   {static_cast<std::int64_t>(unreadableFolders)}));
    // Tests presence, not value: a count of 0 still adds its piece.
    if (meaningVectors) pieces.push_back(l10n::trf("%lld with meaning vectors", {*meaningVectors}));
    return listformat::join(pieces);
}

} // namespace tarvello::StatusLine
