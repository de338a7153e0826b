/*
 * Drives PanelModel through typing, arrow keys and Return, with the test deciding when search
 * results arrive. setQuery calls the fixture's prepare, which notes the query and returns a job;
 * the job runs on a real serial queue, and its rows reach the model only when the test runs the
 * manual main executor. A Gate can hold a job halfway, so that a test can act while a search is
 * pending. What the model does is recorded in lists (rows shown, texts spoken, rows activated)
 * that the tests compare. Entries in fixed and gates must be set before the query, as prepare
 * reads them at that moment.
 */
#include "Panel/PanelModel.h"

#include "Localization/Localization.h"
#include "Panel/Announcer.h"
#include "TarvelloCore/Search/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvello {
namespace {

using testing::Gate;
using testing::ManualExecutor;
using Rows = PanelModel::Rows;

// Both lists grow together, so the same index in each belongs to one announcement.
class RecordingAnnouncer : public Announcer {
  public:
    void announce(const std::string& text, AnnouncementPriority priority) override {
        texts.push_back(text);
        priorities.push_back(priority);
    }
    std::vector<std::string> texts;
    std::vector<AnnouncementPriority> priorities;
};

// The default payload is a Hint, so rows made from a title alone are notes to the model. A test
// that mixes them with other rows must expect the selection to pass over them.
Suggestion row(const std::string& title, Suggestion::Payload payload = Suggestion::Hint{}) {
    return Suggestion{"id-" + title, title, "", std::move(payload)};
}

// The subtitle holds the full path, which the hiding test reads back to see which file was hidden.
Suggestion fileRow(const std::string& path) {
    FileRecord record;
    record.path = path;
    record.name = path.substr(path.rfind('/') + 1);
    return Suggestion{"file-" + path, record.name, path, Suggestion::File{record}};
}

// Rows named after the query ("ab" → "ab 1", "ab 2", …), three unless the test sets others.
class PanelModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setLanguage("en");
        // Runs inside the call that starts a search, so prepared can be checked without settle().
        // An empty list stored in fixed counts as set: it gives no rows, not the default three.
        model.prepare = [this](const std::string& query) -> PanelModel::Job {
            prepared.push_back(query);
            Gate* gate = gates.count(query) ? gates[query] : nullptr;
            Rows rows = fixed.count(query) ? fixed[query]
                                           : Rows{row(query + " 1"), row(query + " 2"), row(query + " 3")};
            // The job runs on the queue's thread, so it takes copies of the gate pointer and rows
            // and leaves the fixture's maps alone.
            return [gate, rows] {
                if (gate) gate->pass();
                return rows;
            };
        };
        model.activate = [this](const Suggestion& r, PanelModel::ModifierFlags m) {
            activated.emplace_back(r.title, m);
        };
        model.googleSearch = [this](const std::string& q) { googled.push_back(q); };
        model.onChange = [this](PanelModel::Field f) {
            // Keeps a copy of the titles at each change of the rows, so rows that appeared only
            // briefly are still found in shown.
            if (f == PanelModel::Field::items) shown.push_back(titles());
        };
    }
    void TearDown() override { l10n::setLanguage("en"); }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const Suggestion& s : model.items())
            out.push_back(s.title);
        return out;
    }

    // Lets background searches finish and their rows arrive.
    void settle() {
        // The queue goes first: a job's rows are handed to main only once it has run, so the other
        // way round they would stay undelivered.
        queue->drain();
        main->runAll();
    }

    std::shared_ptr<SerialQueue> queue =
        std::make_shared<SerialQueue>("test.panel", QueuePriority::userInitiated);
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    // Members are initialised in the order they are declared, so main, announcer and queue have to
    // stand above the model that takes them.
    PanelModel model{main, announcer, queue};

    std::map<std::string, Rows> fixed;
    // Plain pointers to gates that live in the test body: a test must open its gate and settle
    // before it returns, or the job would be left with a dead gate.
    std::map<std::string, Gate*> gates;
    std::vector<std::string> prepared;
    std::vector<std::vector<std::string>> shown;
    std::vector<std::pair<std::string, PanelModel::ModifierFlags>> activated;
    std::vector<std::string> googled;
};

// Every query that is not blank searches in the background, the first character too: run
// on the main thread, its job could wait for an older search that still holds the reader lock.
TEST_F(PanelModelTest, TypedQueriesSearchInTheBackground) {
    model.setQuery("a");
    // Rows cannot arrive before settle(), however fast the queue is, so the pending state can be
    // checked without a race.
    EXPECT_TRUE(model.isSearchPending());
    EXPECT_TRUE(titles().empty());
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"a 1", "a 2", "a 3"}));
    EXPECT_FALSE(model.isSearchPending());

    model.setQuery("ab");
    EXPECT_TRUE(model.isSearchPending());
    EXPECT_EQ(titles(), (std::vector<std::string>{"a 1", "a 2", "a 3"}))
        << "old rows stay until new ones arrive";
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"ab 1", "ab 2", "ab 3"}));
    EXPECT_FALSE(model.isSearchPending());

    model.setQuery("ab"); // the same text searches nothing
    EXPECT_EQ(prepared, (std::vector<std::string>{"a", "ab"}));
}

TEST_F(PanelModelTest, FastTypingShowsOnlyTheNewestRows) {
    Gate slow;
    gates["ab"] = &slow;
    model.setQuery("a");
    settle();
    model.setQuery("ab");
    // Waits until the "ab" job is really running. It can then no longer be dropped before it
    // starts, and its late rows have to be thrown away.
    slow.waitUntilEntered();
    model.setQuery("abc");
    model.setQuery("abcd");
    slow.open();
    settle();
    // Exactly two changes: rows for "ab" or "abc", even if replaced at once, would add a third
    // entry.
    EXPECT_EQ(shown,
              (std::vector<std::vector<std::string>>{{"a 1", "a 2", "a 3"}, {"abcd 1", "abcd 2", "abcd 3"}}));
    EXPECT_EQ(announcer->texts.back(), "3 results. abcd 1 selected.");
}

TEST_F(PanelModelTest, ClearingTheFieldAppliesBlankRowsSilently) {
    fixed[""] = {row("Recent")};
    model.setQuery("a");
    settle();
    const std::size_t before = announcer->texts.size();
    model.setQuery("");
    // Checked without settle(): the rows for an empty query are there when setQuery returns.
    EXPECT_EQ(titles(), std::vector<std::string>{"Recent"});
    EXPECT_EQ(announcer->texts.size(), before);
    model.setQuery("   ");
    settle();
    EXPECT_EQ(announcer->texts.size(), before) << "a query of spaces is blank";
}

TEST_F(PanelModelTest, AnnouncesCountAndFirstTitle) {
    const struct {
        Rows rows;
        const char* spoken;
    } cases[] = {
        {{row("One"), row("Two"), row("Three")}, "3 results. One selected."},
        {{row("Only")}, "1 result. Only selected."},
        {{}, "No results"},
    };
    for (const auto& c : cases) {
        fixed["q"] = c.rows;
        // setQuery ignores text equal to the current query, so without the reset the second and
        // third case would never search.
        model.reset();
        model.setQuery("q");
        settle();
        EXPECT_EQ(announcer->texts.back(), c.spoken);
        EXPECT_EQ(announcer->priorities.back(), AnnouncementPriority::low);
    }
}

// Row titles are names from outside: spoken as the rows show them, so none turns the words of
// the announcement around.
TEST_F(PanelModelTest, TitlesAreSpokenAsTheRowsShowThem) {
    // U+202E makes the text after it display from right to left, and a line break would split the
    // title; each is spoken as U+FFFD.
    fixed["q"] = {row("zqa01 \u202Etxt.exe"), row("two\nlines")};
    model.setQuery("q");
    settle();
    EXPECT_EQ(announcer->texts.back(), "2 results. zqa01 \uFFFDtxt.exe selected.");
    model.move(+1);
    EXPECT_EQ(announcer->texts.back(), "two\uFFFDlines");
}

TEST_F(PanelModelTest, GeneratedPasswordIsNeverAnnounced) {
    const std::string password = "pK7#q-Zx!9mW2vR4";
    Suggestion secret{"tool-secret", password, "Random 16-character password, made on this computer",
                      Suggestion::Calculation{password}};
    // Both tool rows carry a Calculation, so the payload type cannot tell the password from the
    // UUID, whose title is spoken as it is.
    fixed["pw 16"] = {secret, row("Search Google")};
    fixed["uuid"] = {Suggestion{"tool", "6F0E…", "", Suggestion::Calculation{"6F0E"}}};
    model.setQuery("pw 16");
    settle();
    EXPECT_EQ(announcer->texts.back(), "2 results. Generated password selected.");
    // The second row is a hint, which the arrows pass over, so the selection comes back to the
    // password row. This covers the text spoken on a move, after the one spoken on arrival.
    model.move(+1);
    model.move(+1);
    EXPECT_EQ(announcer->texts.back(), "Generated password");
    // Goes through everything spoken so far, not just the last text, so a password spoken in
    // between fails too.
    for (const std::string& spoken : announcer->texts) {
        EXPECT_EQ(spoken.find(password), std::string::npos) << spoken;
    }
    // Other tool rows are read as they are.
    model.reset();
    model.setQuery("uuid");
    settle();
    EXPECT_EQ(announcer->texts.back(), "1 result. 6F0E… selected.");
    // In other languages too.
    l10n::setLanguage("de");
    // The wording is looked up at the time of the call; TearDown sets the language back to
    // English.
    EXPECT_EQ(PanelModel::spokenTitle(secret), "Erzeugtes Passwort");
}

TEST_F(PanelModelTest, SelectionMovesAndWraps) {
    model.setQuery("a");
    settle();
    const std::size_t before = announcer->texts.size();
    // With three rows the selection runs 0, 1, 2 and back to 0, then from 0 backwards to 2.
    const struct {
        std::int64_t delta;
        std::int64_t selected;
    } steps[] = {{+1, 1}, {+1, 2}, {+1, 0}, {-1, 2}, {-1, 1}, {-1, 0}};
    for (const auto& step : steps) {
        model.move(step.delta);
        EXPECT_EQ(model.selected(), step.selected);
        // Titles count from 1 and the selection from 0, so selection 2 speaks "a 3".
        EXPECT_EQ(announcer->texts.back(), "a " + std::to_string(step.selected + 1)) << "the title alone";
    }
    // One announcement for each move, six here, so a move that speaks twice fails.
    EXPECT_EQ(announcer->texts.size(), before + std::size(steps));

    fixed["b"] = {row("Single")};
    model.setQuery("b");
    settle();
    model.move(+1);
    EXPECT_EQ(model.selected(), 0);
    model.move(-1);
    EXPECT_EQ(model.selected(), 0);

    fixed["c"] = {};
    model.setQuery("c");
    settle();
    // With no rows a move has nothing to select and must not speak either.
    const std::size_t quiet = announcer->texts.size();
    model.move(+1);
    EXPECT_EQ(model.selected(), 0);
    EXPECT_EQ(announcer->texts.size(), quiet);
}

TEST_F(PanelModelTest, ReturnWhileSearchingRunsTheFirstDeliveredRow) {
    Gate slow;
    gates["ab"] = &slow;
    model.setQuery("a");
    settle();
    // Leaves the second old row selected: a Return that wrongly acted on the old rows would show
    // up as "a 2".
    model.move(+1);
    model.setQuery("ab");
    slow.waitUntilEntered();
    model.runSelected(PanelModel::commandFlag);
    model.runSelected(PanelModel::optionFlag); // a later Return replaces the earlier one
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(model.pendingReturn(), PanelModel::optionFlag);
    model.setQuery("abc"); // typing on does not forget it
    slow.open();
    settle();
    ASSERT_EQ(activated.size(), 1u);
    // The rows of the last query count, not those of "ab", during which Return was pressed.
    EXPECT_EQ(activated[0], std::make_pair(std::string("abc 1"), PanelModel::optionFlag));
    EXPECT_EQ(model.pendingReturn(), std::nullopt);
    settle();
    EXPECT_EQ(activated.size(), 1u) << "carried out once";
}

// A corrected search starts with its note ("Showing results for …"): the selection starts on
// the first row that does something, the arrows pass over notes, and a Return pressed while
// searching runs that row. Rows that carry out an action are never passed over.
TEST_F(PanelModelTest, SelectionPassesOverHintRows) {
    const Suggestion note = row("Showing results for “grocery”");
    const Suggestion list = fileRow("/home/ann/grocery list.txt");
    const Suggestion plan = fileRow("/home/ann/grocery plan.txt");
    const Suggestion setup{"setup", "Finish setup to search your files", "", Suggestion::System{"setup"}};
    const Suggestion closing = row("Closest matches");
    fixed["grocrey"] = {note, list, closing, plan};
    model.setQuery("grocrey");
    settle();
    EXPECT_EQ(model.selected(), 1);
    EXPECT_EQ(announcer->texts.back(), "4 results. grocery list.txt selected.");

    // The notes are at 0 and 2, the files at 1 and 3. From 1, +1 passes 2 and lands on 3; the next
    // +1 wraps past 0 to 1.
    const struct {
        std::int64_t delta;
        std::int64_t selected;
    } steps[] = {{+1, 3}, {+1, 1}, {-1, 3}, {-1, 1}};
    for (const auto& step : steps) {
        model.move(step.delta);
        EXPECT_EQ(model.selected(), step.selected) << "after " << step.delta;
    }
    model.runSelected(0);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].first, "grocery list.txt");

    // Return while the rows are searched runs the first row that is not a hint.
    Gate slow;
    // The space at the end makes this a new query, so it searches again and can have its own gate
    // and rows.
    gates["grocrey "] = &slow;
    fixed["grocrey "] = {note, plan, list};
    model.setQuery("grocrey ");
    slow.waitUntilEntered();
    model.runSelected(PanelModel::optionFlag);
    slow.open();
    settle();
    ASSERT_EQ(activated.size(), 2u);
    // The plan now stands at 1, right after the note, so it is the first row that does something.
    EXPECT_EQ(activated[1], std::make_pair(std::string("grocery plan.txt"), PanelModel::optionFlag));

    // An action row is not a hint, nor is the program's own "Finish setup" command row.
    fixed["s"] = {note, setup};
    model.setQuery("s");
    settle();
    EXPECT_EQ(model.selected(), 1);
    const Suggestion finish{"finish-setup", "Finish setup to search your files", "",
                            Suggestion::Command{"finish-setup"}};
    // The command row is first and is selected at once; from 0 the arrow passes the note at 1 and
    // lands on 2, then wraps to 0.
    fixed["f"] = {finish, note, list};
    model.setQuery("f");
    settle();
    EXPECT_EQ(model.selected(), 0);
    model.move(+1);
    EXPECT_EQ(model.selected(), 2);
    model.move(+1);
    EXPECT_EQ(model.selected(), 0);

    // A search with no answer that was also corrected starts with two notes together: both
    // are passed over, at the start and by the arrows in both directions.
    const Suggestion noAnswer = row("No answer found in your documents");
    fixed["two"] = {noAnswer, note, list, plan};
    model.setQuery("two");
    settle();
    EXPECT_EQ(model.selected(), 2);
    model.move(+1);
    EXPECT_EQ(model.selected(), 3);
    model.move(+1);
    EXPECT_EQ(model.selected(), 2);
    model.move(-1);
    EXPECT_EQ(model.selected(), 3);

    // With hint rows only, the selection and the arrows work as on any rows.
    fixed["h"] = {note, closing};
    model.setQuery("h");
    settle();
    EXPECT_EQ(model.selected(), 0);
    model.move(+1);
    EXPECT_EQ(model.selected(), 1);
    model.move(+1);
    EXPECT_EQ(model.selected(), 0);
    model.runSelected(0);
    EXPECT_EQ(activated.size(), 3u) << "the hint is handed on as before; it does nothing there";
}

TEST_F(PanelModelTest, ShiftReturnSearchesTheWebOnlyForARealQuery) {
    model.setQuery(" a ");
    settle();
    model.runSelected(PanelModel::shiftFlag);
    EXPECT_EQ(googled, std::vector<std::string>{" a "}) << "the query as typed";
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(model.canSearchGoogle());

    // Blank queries deliver at once, so a row is already there to run without settle().
    model.setQuery("  ");
    EXPECT_FALSE(model.canSearchGoogle());
    model.runSelected(PanelModel::shiftFlag);
    EXPECT_EQ(googled.size(), 1u);
    ASSERT_EQ(activated.size(), 1u);
    // With no web search to make, Return falls back to the selected row and passes the Shift flag
    // on. The title is the two typed spaces plus the " 1" of the default rows, so three spaces.
    EXPECT_EQ(activated[0], std::make_pair(std::string("   1"), PanelModel::shiftFlag));
}

TEST_F(PanelModelTest, NothingRunsWithoutRows) {
    // An empty list gives no selected row, so the three calls below must return without doing
    // anything.
    fixed["none"] = {};
    model.setQuery("none");
    settle();
    model.runSelected(0);
    model.hideSelected();
    model.explainSelected();
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(model.explanation(), std::nullopt);
}

TEST_F(PanelModelTest, HidingWorksOnFileRowsOnly) {
    std::vector<std::string> hidden;
    model.hideResult = [&](const Suggestion& r) { hidden.push_back(r.subtitle); };
    // The first row is a Calculation and no hint, so the selection starts on it and the first
    // hideSelected() meets a row that is no file.
    fixed["r"] = {row("Calc", Suggestion::Calculation{"4"}), fileRow("/home/ann/report.pdf")};
    model.setQuery("r");
    settle();
    model.hideSelected();
    EXPECT_TRUE(hidden.empty());
    EXPECT_EQ(prepared.size(), 1u) << "no new search";
    model.move(+1);
    model.hideSelected();
    EXPECT_EQ(hidden, std::vector<std::string>{"/home/ann/report.pdf"});
    // Hiding repeats the search for the same text, which setQuery("r") would not do.
    EXPECT_EQ(prepared, (std::vector<std::string>{"r", "r"})) << "searched again";
    // The selection is back at the top before the new rows have arrived.
    EXPECT_EQ(model.selected(), 0);
}

TEST_F(PanelModelTest, ExplanationLastsUntilTheNextSearch) {
    model.explainResult = [](const Suggestion& r, const std::string& q) { return r.title + " matched " + q; };
    model.setQuery("a");
    settle();
    model.move(+1);
    model.explainSelected();
    EXPECT_EQ(model.explanation(), std::optional<std::string>("a 2 matched a"));
    model.setQuery("ab");
    // Checked before settle(): a new query clears the explanation and the selection at once, while
    // the old rows are still shown.
    EXPECT_EQ(model.explanation(), std::nullopt);
    EXPECT_EQ(model.selected(), 0);
}

TEST_F(PanelModelTest, ResetEmptiesThePanelEvenWhileSearching) {
    Gate slow;
    gates["ab"] = &slow;
    model.setQuery("a");
    settle();
    model.setQuery("ab");
    slow.waitUntilEntered();
    // Leaves a Return waiting, so that the reset has to drop it together with the search.
    model.runSelected(0);
    model.reset();
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.pendingReturn(), std::nullopt);
    EXPECT_FALSE(model.isSearchPending());
    // The tick goes up by one with each reset, so a second reset in a row still counts as a
    // change.
    EXPECT_EQ(model.focusTick(), 1);
    // Opened only after the reset: the old job now finishes, and its rows arrive at a model that
    // must neither show them nor run the waiting Return.
    slow.open();
    settle();
    EXPECT_TRUE(model.items().empty()) << "the dropped search delivered";
    EXPECT_TRUE(activated.empty());
    model.reset();
    EXPECT_EQ(model.focusTick(), 2);
}

TEST_F(PanelModelTest, WithoutPrepareTheSearchClosureAnswersAtOnce) {
    model.prepare = nullptr;
    // With no prepare there is no job: search is called inside setQuery, and rows and announcement
    // are there without settle().
    model.search = [](const std::string& q) { return Rows{row("demo " + q)}; };
    model.setQuery("report");
    EXPECT_EQ(titles(), std::vector<std::string>{"demo report"});
    EXPECT_EQ(announcer->texts.back(), "1 result. demo report selected.");
}

TEST(PanelModelLifetime, RowsArrivingAfterTheModelIsGoneAreIgnored) {
    auto queue = std::make_shared<SerialQueue>("test.panel", QueuePriority::userInitiated);
    auto main = std::make_shared<ManualExecutor>();
    // Declared outside the block, as the job holds it by reference and goes on running after the
    // model is gone.
    Gate slow;
    {
        PanelModel model(main, nullptr, queue);
        model.prepare = [&](const std::string& q) -> PanelModel::Job {
            return [&slow, q] {
                if (q == "ab") slow.pass();
                return Rows{row(q)};
            };
        };
        model.setQuery("a");
        model.setQuery("ab");
        // The model is destroyed while the "ab" job stands at the gate, so that job is certain to
        // finish after it.
        slow.waitUntilEntered();
    }
    slow.open();
    // Draining first makes sure that whatever the late job hands to main is there when main runs.
    queue->drain();
    main->runAll(); // must not touch the released model
    SUCCEED();
}

} // namespace
} // namespace tarvello
