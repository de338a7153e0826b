#pragma once
// What recording one copy into the clipboard history did.

#include <string>
#include <utility>

namespace tarvello {

struct RecordOutcome {
    enum class Kind {
        skipped,    // nothing changed; `reason` says why
        added,      // a new item was put at the top
        movedToTop, // an item with the same text was moved to the top
    };

    // The reasons of a skipped copy, exactly as reported.
    static constexpr const char* historyOff = "history is off";
    static constexpr const char* passwordManager = "password manager";
    static constexpr const char* markedPrivate = "marked private by the app";
    static constexpr const char* empty = "empty";
    static constexpr const char* tooLarge = "too large";
    static constexpr const char* looksSecret = "looks like a secret";
    static constexpr const char* historyFull = "pinned items fill the history";

    Kind kind = Kind::added;
    std::string reason; // empty unless skipped

    static RecordOutcome skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
    static RecordOutcome added() { return {Kind::added, {}}; }
    static RecordOutcome movedToTop() { return {Kind::movedToTop, {}}; }

    // The history changed, so it is worth saving.
    bool changedHistory() const { return kind != Kind::skipped; }

    friend bool operator==(const RecordOutcome&, const RecordOutcome&) = default;
};

} // namespace tarvello
