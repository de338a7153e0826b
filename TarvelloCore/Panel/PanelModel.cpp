/*
 * Keeps the query, rows and selection in step with searches that may finish later. A new query
 * passes through setQuery() to refresh(), which submits a prepared job to the searcher or, without
 * `prepare`, searches on the spot. Both ways end in apply(), which swaps the rows, announces them
 * and carries out a waiting Return. Each field is stored before changed() reports it, so an
 * observer reads the new value.
 */
#include "Panel/PanelModel.h"

#include "Localization/Localization.h"
#include "Panel/Announcer.h"
#include "Panel/RowKind.h"
#include "Support/Text.h"

#include <algorithm>
#include <utility>

namespace tarvello {
namespace {

constexpr const char* kSearchQueueLabel = "llc.tidemarrow.tarvello.search";

// The row of a generated password: its title is the password itself.
constexpr const char* kSecretToolRow = "tool-secret";

std::shared_ptr<SerialQueue> searchQueueOrNew(std::shared_ptr<SerialQueue> queue) {
    if (queue) return queue;
    return std::make_shared<SerialQueue>(kSearchQueueLabel, QueuePriority::userInitiated);
}

bool isBlank(const std::string& text) {
    return text::trimSpacesAndTabs(text).empty();
}

} // namespace

PanelModel::PanelModel(std::shared_ptr<MainExecutor> main, std::shared_ptr<Announcer> announcer,
                       std::shared_ptr<SerialQueue> searchQueue)
    : searcher_(searchQueueOrNew(std::move(searchQueue)), std::move(main)), announcer_(std::move(announcer)),
      self_(std::make_shared<PanelModel*>(this)) {}

PanelModel::~PanelModel() {
    searcher_.cancel();
}

void PanelModel::setQuery(const std::string& query) {
    if (query == query_) return;
    query_ = query;
    changed(Field::query);
    refresh();
}

bool PanelModel::canSearchGoogle() const {
    return !isBlank(query_);
}

void PanelModel::refresh() {
    explanation_.reset();
    changed(Field::explanation);
    // The old rows are still shown, so the selection returns to their first non-hint row until
    // apply() chooses again.
    selected_ = firstSelectable();
    changed(Field::selected);

    // Copied so that apply() judges the rows by the text they were searched for, even if query_
    // has changed by then.
    const std::string query = query_;
    if (prepare) {
        Job job = prepare(query);
        const bool instant = AsyncSearcher<Rows>::isInstant(previousQuery_, query);
        std::weak_ptr<PanelModel*> weak = self_;
        // An empty job becomes one that returns no rows, so its delivery still goes through
        // apply() and clears the old list.
        searcher_.submit(instant, job ? std::move(job) : Job([] { return Rows{}; }),
                         [weak, query](Rows rows) {
                             // Locking keeps alive only the cell that holds the pointer, not the
                             // model itself; this relies on delivery and destruction both taking
                             // place on the main thread.
                             if (std::shared_ptr<PanelModel*> model = weak.lock()) {
                                 (*model)->apply(std::move(rows), query);
                             }
                         });
    } else {
        apply(search ? search(query) : Rows{}, query);
    }
    // Updated only after the submission, because isInstant() compares the new text with the one
    // searched before it.
    previousQuery_ = query;
}

void PanelModel::apply(Rows rows, const std::string& query) {
    items_ = std::move(rows);
    changed(Field::items);
    selected_ = firstSelectable();
    changed(Field::selected);

    if (!isBlank(query)) {
        if (items_.empty()) {
            announce(l10n::tr("No results"));
        } else {
            announce(
                l10n::trf("%@. %@ selected.", {resultCount(static_cast<std::int64_t>(items_.size())),
                                               spokenTitle(items_[static_cast<std::size_t>(selected_)])}));
        }
    }

    if (runWhenReady_) {
        const ModifierFlags modifiers = *runWhenReady_;
        // Cleared before the call, so the Return is carried out once and runSelected() can store
        // it afresh if another search is pending by then.
        runWhenReady_.reset();
        runSelected(modifiers);
    }
}

void PanelModel::runSelected(ModifierFlags modifiers) {
    // Comes before the Shift test, so a web search waits for the rows too. A second Return while
    // waiting replaces the modifiers of the first.
    if (searcher_.isPending()) {
        runWhenReady_ = modifiers;
        return;
    }
    // With a blank query, Shift+Return falls through and acts on the selected row instead.
    if ((modifiers & shiftFlag) != 0 && !isBlank(query_)) {
        if (googleSearch) googleSearch(query_);
        return;
    }
    if (!selectionInRange()) return;
    // A copy: carrying out the row may hide the panel, which empties the rows.
    const Suggestion row = items_[static_cast<std::size_t>(selected_)];
    if (activate) activate(row, modifiers);
}

void PanelModel::move(std::int64_t delta) {
    if (items_.empty()) return;
    const auto count = static_cast<std::int64_t>(items_.size());
    // Without this test, a list of nothing but hints would keep the loop below running forever.
    const bool onlyHints = std::all_of(items_.begin(), items_.end(), isHintRow);
    std::int64_t next = selected_;
    // Hint rows are passed over, unless there is nothing else to select.
    do {
        // The remainder of a negative sum is negative in C++; bring it into range.
        next = (next + delta) % count;
        // With 5 rows, −1 from row 0 gives −1, which becomes 4, the last row.
        if (next < 0) next += count;
    } while (!onlyHints && isHintRow(items_[static_cast<std::size_t>(next)]));
    selected_ = next;
    changed(Field::selected);
    announce(spokenTitle(items_[static_cast<std::size_t>(selected_)]));
}

void PanelModel::select(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(items_.size())) return;
    selected_ = index;
    changed(Field::selected);
}

void PanelModel::hideSelected() {
    if (!selectionInRange()) return;
    const Suggestion row = items_[static_cast<std::size_t>(selected_)];
    if (!std::holds_alternative<Suggestion::File>(row.payload)) return;
    if (hideResult) hideResult(row);
    // Called directly because the query is unchanged, and setQuery() would ignore the same text.
    refresh();
}

void PanelModel::explainSelected() {
    if (!selectionInRange()) return;
    const Suggestion row = items_[static_cast<std::size_t>(selected_)];
    // Without the closure the explanation is an empty text, not an absent one; the next refresh()
    // removes it.
    explanation_ = explainResult ? explainResult(row, query_) : std::string();
    changed(Field::explanation);
}

void PanelModel::reset() {
    searcher_.cancel();
    // Must precede setQuery(), whose search can reach apply() at once and would carry the Return
    // out on the empty query's rows.
    runWhenReady_.reset();
    setQuery("");
    // Needed even after setQuery(): it does nothing if the query was already empty, and otherwise
    // may just have filled in rows.
    items_.clear();
    changed(Field::items);
    selected_ = 0;
    changed(Field::selected);
    ++focusTick_;
    changed(Field::focusTick);
}

std::string PanelModel::resultCount(std::int64_t count) {
    if (count == 1) return l10n::tr("1 result");
    return l10n::trf("%lld results", {count});
}

std::string PanelModel::spokenTitle(const Suggestion& row) {
    if (row.id == kSecretToolRow) return l10n::tr("Generated password");
    // Spoken as the row shows it.
    return text::shownOnOneLine(row.title);
}

void PanelModel::changed(Field field) {
    if (onChange) onChange(field);
}

void PanelModel::announce(const std::string& text) {
    if (announcer_) announcer_->announce(text, AnnouncementPriority::low);
}

// For a hint, a hint and a file this gives 2.
std::int64_t PanelModel::firstSelectable() const {
    const auto found = std::find_if_not(items_.begin(), items_.end(), isHintRow);
    return found == items_.end() ? 0 : static_cast<std::int64_t>(found - items_.begin());
}

bool PanelModel::selectionInRange() const {
    return selected_ >= 0 && selected_ < static_cast<std::int64_t>(items_.size());
}

} // namespace tarvello
