#pragma once
// The state of the launcher panel: the typed query, the rows, the selected row, a focus
// counter and the explanation under the list. Every change of the query starts a search
// through its own AsyncSearcher; delivered rows replace the shown ones, are announced, and
// carry out a Return that was pressed while they were still being searched. The selection
// never rests on a hint row (a note such as "Showing results for …") while another row can
// take it. Everything outside reaches the model through the closures stored on it.
//
// Used on the main thread only. Observers learn of changes through onChange.

#include "Search/AsyncSearcher.h"
#include "Search/Suggestion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class Announcer;

class PanelModel {
  public:
    using Rows = std::vector<Suggestion>;
    using Job = std::function<Rows()>;

    // The modifiers held with Return or a click, as device-independent bits. Command is the
    // Super key here and Option the Alt key.
    using ModifierFlags = std::uint64_t;
    static constexpr ModifierFlags shiftFlag = 1ull << 17;
    static constexpr ModifierFlags controlFlag = 1ull << 18;
    static constexpr ModifierFlags optionFlag = 1ull << 19;
    static constexpr ModifierFlags commandFlag = 1ull << 20;

    // The observable fields.
    enum class Field { query, items, selected, focusTick, explanation };

    // The searcher runs background jobs on `searchQueue` (a new serial queue labelled
    // "llc.tidemarrow.tarvello.search" when none is given) and delivers through `main`.
    // `announcer` may be null: nothing is announced then.
    PanelModel(std::shared_ptr<MainExecutor> main, std::shared_ptr<Announcer> announcer,
               std::shared_ptr<SerialQueue> searchQueue = nullptr);
    ~PanelModel();
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    const std::string& query() const { return query_; }
    // A different text starts a search; the same text does nothing.
    void setQuery(const std::string& query);
    const Rows& items() const { return items_; }
    // Index of the selected row: the first row that is not a hint when rows arrive; 0 when
    // there are no rows or only hints.
    std::int64_t selected() const { return selected_; }
    // Raised by one on every reset(); the view refocuses the search field when it changes.
    std::int64_t focusTick() const { return focusTick_; }
    const std::optional<std::string>& explanation() const { return explanation_; }
    // True when the trimmed query is not empty: the web-search button shows then.
    bool canSearchGoogle() const;
    // True while a background search's rows are awaited.
    bool isSearchPending() const { return searcher_.isPending(); }
    // The modifiers of a Return pressed while a search was pending, until the rows arrive.
    std::optional<ModifierFlags> pendingReturn() const { return runWhenReady_; }

    // Starts the search for the current query; the shown rows stay until new ones arrive.
    void refresh();
    // Return in the search field, a click on a row, or a pending Return.
    void runSelected(ModifierFlags modifiers);
    // Moves the selection by +1 or −1 to the next row that is not a hint, wrapping around; with
    // hint rows only, to the next row.
    void move(std::int64_t delta);
    // Selects the row at `index` without an announcement (a click, the context menu); an index
    // out of range changes nothing.
    void select(std::int64_t index);
    // Hides the selected file row from future searches and searches again.
    void hideSelected();
    // Shows why the selected row was found.
    void explainSelected();
    // An empty panel again: no search running, no Return pending, no query, no rows.
    void reset();

    // "3 results" (a single row reads "1 result").
    static std::string resultCount(std::int64_t count);
    // What is spoken for a row: its title, but never the text of a generated password.
    static std::string spokenTitle(const Suggestion& row);

    // The closures through which the model reaches the rest of the program.
    std::function<Rows(const std::string&)> search; // rows at once; used only without `prepare`
    std::function<Job(const std::string&)> prepare; // the search to run; absent when empty
    std::function<void(const Suggestion&, ModifierFlags)> activate; // carries out a row
    std::function<void(const std::string&)> googleSearch;           // web search for the query
    std::function<void()> close;                                    // hides the panel
    std::function<void(const Suggestion&)> hideResult;              // hides a file row
    std::function<void(const Suggestion&)> leaveOutFolder;          // leaves a file row's folder out
    std::function<std::string(const Suggestion&, const std::string&)> explainResult;
    std::function<void(Field)> onChange;

  private:
    void apply(Rows rows, const std::string& query);
    void changed(Field field);
    void announce(const std::string& text);
    // The first row that is not a hint; 0 when every row is one, or there are none.
    std::int64_t firstSelectable() const;
    bool selectionInRange() const;

    std::string query_;
    Rows items_;
    std::int64_t selected_ = 0;
    std::int64_t focusTick_ = 0;
    std::optional<std::string> explanation_;
    AsyncSearcher<Rows> searcher_;
    std::string previousQuery_;
    std::optional<ModifierFlags> runWhenReady_;
    std::shared_ptr<Announcer> announcer_;
    // Deliveries hold this weakly: they do nothing once the model is gone.
    std::shared_ptr<PanelModel*> self_;
};

} // namespace tarvello
