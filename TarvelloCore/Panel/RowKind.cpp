#include "Panel/RowKind.h"

#include <string_view>
#include <type_traits>

namespace tarvello {
namespace {

// Web-search rows by id: a keyword search, an "ask" search and a fallback search send the typed
// text to a search site; every other address row (a settings page, a web alias) only opens.
bool searchesTheWeb(const std::string& id) {
    for (const std::string_view prefix : {"web-", "ask-", "fallback-"})
        if (id.starts_with(prefix)) return true;
    return false;
}

} // namespace

RowKind rowKind(const Suggestion& row) {
    return std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Suggestion::File>) {
                return RowKind::file;
            } else if constexpr (std::is_same_v<Payload, Suggestion::Calculation> ||
                                 std::is_same_v<Payload, Suggestion::Snippet> ||
                                 std::is_same_v<Payload, Suggestion::Clip>) {
                return RowKind::copy;
            } else if constexpr (std::is_same_v<Payload, Suggestion::WebSearch>) {
                return searchesTheWeb(row.id) ? RowKind::search : RowKind::open;
            } else if constexpr (std::is_same_v<Payload, Suggestion::System> ||
                                 std::is_same_v<Payload, Suggestion::Script> ||
                                 std::is_same_v<Payload, Suggestion::Shortcut> ||
                                 std::is_same_v<Payload, Suggestion::Command>) {
                return RowKind::run;
            } else {
                static_assert(std::is_same_v<Payload, Suggestion::Hint>);
                return RowKind::hint;
            }
        },
        row.payload);
}

bool isHintRow(const Suggestion& row) {
    return std::holds_alternative<Suggestion::Hint>(row.payload);
}

bool isAnswerRow(const Suggestion& row) {
    return row.id.starts_with("passage-") && std::holds_alternative<Suggestion::File>(row.payload);
}

} // namespace tarvello
