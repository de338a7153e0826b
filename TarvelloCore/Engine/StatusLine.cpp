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
    if (meaningVectors) pieces.push_back(l10n::trf("%lld with meaning vectors", {*meaningVectors}));
    return listformat::join(pieces);
}

std::string passages(std::int64_t documents, std::int64_t passages,
                     std::optional<std::int64_t> waitingForModel, const std::optional<std::string>& reason) {
    std::vector<std::string> pieces;
    pieces.push_back(l10n::trf("%lld documents", {documents}));
    pieces.push_back(l10n::trf("%lld passages", {passages}));
    if (waitingForModel)
        pieces.push_back(*waitingForModel <= 0
                             ? l10n::tr("matched with the model")
                             : l10n::trf("%lld passages waiting for the model", {*waitingForModel}));
    std::string line = listformat::join(pieces);
    if (reason) line += " (" + *reason + ")";
    return line;
}

} // namespace tarvello::StatusLine
