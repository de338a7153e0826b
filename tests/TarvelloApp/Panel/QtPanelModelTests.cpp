/*
 * Tests the Qt side of the panel's model with a fake search engine. Setting a query calls prepare,
 * which returns a job; the job runs in the background, and the event loop brings its rows back,
 * which itemsChanged reports. Gates hold a job in the middle of its run, so the tests decide
 * whether newer keys, Return or a reset come before its rows. The last test checks how Qt's
 * keyboard modifiers become the model's flags.
 */
#include "Panel/QtPanelModel.h"

#include "Localization/Localization.h"
#include "Panel/PanelSearchEngine.h"
#include "Platform/AccessibleAnnouncer.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Search/SearchTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using testing::Gate;
using Rows = PanelModel::Rows;

// Stands in for the search engine: rows named after the query, a job that can be held at a
// gate, and a record of what was prepared and what ran.
class FakeEngine : public PanelSearchEngine {
  public:
    // Looks up everything the job needs now and hands it over by value. The maps have no lock, so
    // the job must not read them; a gate or fixed rows have to be entered before the query is set.
    Job prepareSearch(const std::string& query, const TarvelloSettings& settings,
                      const std::optional<std::string>& clipboardText) override {
        prepared.push_back(query);
        limits.push_back(settings.resultLimit);
        (void)clipboardText;
        // Asks count() first, because operator[] would add an empty entry for each unknown query.
        Gate* gate = gates.count(query) ? gates[query] : nullptr;
        Rows rows;
        if (fixed.count(query)) {
            rows = fixed[query];
        } else {
            for (int i = 1; i <= 3; ++i)
                rows.push_back(Suggestion{"id", query + " " + std::to_string(i), "", {}});
        }
        // The job keeps a pointer to this engine, so the engine must outlive every job it has
        // prepared.
        return [this, gate, rows, query] {
            // The gate comes before the lock: a job held here must not keep the mutex from a test
            // that reads ran.
            if (gate) gate->pass();
            std::lock_guard lock(mutex);
            ran.push_back(query);
            return rows;
        };
    }

    // The gates belong to the tests, which keep them as local variables; each must stay alive
    // until its job has passed.
    std::map<std::string, Gate*> gates;
    std::map<std::string, Rows> fixed;
    std::vector<std::string> prepared;
    std::vector<std::int64_t> limits;
    std::mutex mutex;
    std::vector<std::string> ran; // guarded by mutex
};

class QtPanelModelTest : public ::testing::Test {
  protected:
    // Runs before the first fixture object is built, so the application exists when the panel
    // member is constructed.
    static void SetUpTestSuite() { testing::qtTestApp(); }

    void SetUp() override {
        // The announcements are compared with English text below.
        l10n::setLanguage("en");
        panel.model().prepare = [this](const std::string& query) {
            return engine.prepareSearch(query, settings, std::nullopt);
        };
        panel.model().activate = [this](const Suggestion& row, PanelModel::ModifierFlags modifiers) {
            activated.emplace_back(row.title, modifiers);
        };
        // Records every change of the rows and not just the last, so that stale rows are caught
        // even if newer ones replace them at once.
        QObject::connect(&panel, &QtPanelModel::itemsChanged, [this] { shown.push_back(titles()); });
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const Suggestion& s : panel.items())
            out.push_back(s.title);
        return out;
    }

    bool waitForRows() {
        return testing::processEventsUntil([this] { return !panel.model().isSearchPending(); });
    }

    // One keystroke after another, each a new query.
    void type(const std::vector<std::string>& queries) {
        // The event loop does not run between the queries, so while one job is held at its gate,
        // the later ones pile up behind it.
        for (const std::string& q : queries)
            panel.setQuery(QString::fromStdString(q));
    }

    TarvelloSettings settings;
    // Declared before the panel and so destroyed after it, because the panel's prepare refers to
    // both the settings and the engine.
    FakeEngine engine;
    std::shared_ptr<AccessibleAnnouncer> announcer = std::make_shared<AccessibleAnnouncer>();
    QtPanelModel panel{announcer};
    std::vector<std::vector<std::string>> shown;
    std::vector<std::pair<std::string, PanelModel::ModifierFlags>> activated;
};

TEST_F(QtPanelModelTest, TypingDeliversOnlyTheNewestRows) {
    Gate held;
    engine.gates["re"] = &held;
    panel.setQuery("r");
    EXPECT_TRUE(panel.model().isSearchPending()) << "the first character searches in the background too";
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(titles(), (std::vector<std::string>{"r 1", "r 2", "r 3"}));
    panel.setQuery("re");
    // "re" must really be running before more is typed; a job still waiting would be skipped and
    // never show up in ran.
    held.waitUntilEntered();
    type({"rep", "repo", "repor", "report"});
    EXPECT_EQ(panel.query(), "report");
    held.open();
    ASSERT_TRUE(waitForRows());
    // Let any stale delivery that might still be queued reach the loop.
    QCoreApplication::processEvents();

    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"r 1", "r 2", "r 3"},
                                                            {"report 1", "report 2", "report 3"}}));
    std::lock_guard lock(engine.mutex);
    // "re" was running when newer keys came (its rows are dropped); the jobs still waiting
    // behind it are skipped without running.
    EXPECT_EQ(engine.ran, (std::vector<std::string>{"r", "re", "report"}));
}

TEST_F(QtPanelModelTest, SelectionMovesAndWrapsWithAnnouncements) {
    QSignalSpy selectedSpy(&panel, &QtPanelModel::selectedChanged);
    QSignalSpy spoken(announcer.get(), &AccessibleAnnouncer::announced);
    panel.setQuery("a");
    ASSERT_TRUE(waitForRows());
    ASSERT_EQ(spoken.count(), 1);
    // Taking the message out empties the spy, so the count of 6 below covers the moves alone.
    EXPECT_EQ(spoken.takeFirst().at(0).toString(), "3 results. a 1 selected.");

    // Three moves down give 1, 2 and, wrapped, 0; three moves up give 2, wrapped from 0, then 1
    // and 0.
    const int expected[] = {1, 2, 0, 2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        panel.moveDown();
        EXPECT_EQ(panel.selected(), expected[i]);
    }
    for (int i = 3; i < 6; ++i) {
        panel.moveUp();
        EXPECT_EQ(panel.selected(), expected[i]);
    }
    ASSERT_EQ(spoken.count(), 6);
    for (int i = 0; i < 6; ++i) {
        // Titles count from 1 and rows from 0, so row 2 is spoken as "a 3".
        EXPECT_EQ(spoken.at(i).at(0).toString().toStdString(), "a " + std::to_string(expected[i] + 1));
        EXPECT_EQ(spoken.at(i).at(1).toInt(), static_cast<int>(AnnouncementPriority::low));
    }
    EXPECT_GE(selectedSpy.count(), 6);

    // A new search puts the selection back on the first row once its rows arrive.
    panel.moveDown();
    panel.setQuery("ab");
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(panel.selected(), 0);
    EXPECT_EQ(titles().front(), "ab 1");
}

TEST_F(QtPanelModelTest, ReturnBeforeDeliveryRunsTheFirstRowOnceItArrives) {
    Gate held;
    engine.gates["ab"] = &held;
    panel.setQuery("a");
    ASSERT_TRUE(waitForRows());
    // Leaves row 0, so that running "ab 1" later shows that neither the old rows nor the old
    // selection was used.
    panel.moveDown();
    panel.setQuery("ab");
    held.waitUntilEntered();
    panel.runSelected(Qt::AltModifier);
    EXPECT_TRUE(activated.empty()) << "nothing runs on the old rows";
    held.open();
    ASSERT_TRUE(waitForRows());
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].first, "ab 1");
    EXPECT_EQ(activated[0].second, PanelModel::optionFlag);

    // Nothing else arrives to run it again.
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(QtPanelModelTest, ResetDropsTheSearchAndRefocuses) {
    QSignalSpy focus(&panel, &QtPanelModel::focusTickChanged);
    Gate held;
    engine.gates["ab"] = &held;
    panel.setQuery("a");
    ASSERT_TRUE(waitForRows());
    panel.setQuery("ab");
    held.waitUntilEntered();
    // Leaves a Return waiting for the rows, so the reset has to drop both the search and this
    // Return.
    panel.runSelected(Qt::NoModifier);
    panel.reset();
    held.open();
    // The condition is never true, so this just runs the event loop for 50 ms, time for dropped
    // rows to arrive if they were still delivered.
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(panel.items().empty());
    EXPECT_EQ(panel.query(), "");
    EXPECT_TRUE(activated.empty());
    // Setting queries does not ask for the focus; the one tick comes from the reset.
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(panel.focusTick(), 1);
}

TEST_F(QtPanelModelTest, ShiftReturnOpensTheWebSearchForTheQueryAsTyped) {
    std::vector<std::string> searched;
    panel.model().googleSearch = [&](const std::string& q) { searched.push_back(q); };
    panel.setQuery("tax form ");
    ASSERT_TRUE(waitForRows());
    EXPECT_TRUE(panel.canSearchGoogle());
    panel.runSelected(Qt::ShiftModifier);
    // The trailing blank is kept, and Shift keeps the selected row from being run.
    EXPECT_EQ(searched, std::vector<std::string>{"tax form "});
    EXPECT_TRUE(activated.empty());
}

TEST_F(QtPanelModelTest, ExplanationAndHidingThroughTheAdaptor) {
    FileRecord record;
    record.path = "/home/ann/notes.txt";
    record.name = "notes.txt";
    // Fixed rows give this query a real file row, the kind that hiding applies to; its subtitle is
    // the path, which the hideResult callback records.
    engine.fixed["n"] = {Suggestion{"file", "notes.txt", record.path, Suggestion::File{record}}};
    std::vector<std::string> hidden;
    panel.model().hideResult = [&](const Suggestion& row) { hidden.push_back(row.subtitle); };
    panel.model().explainResult = [](const Suggestion& row, const std::string& q) {
        return "\"" + q + "\" matched the name " + row.title;
    };
    QSignalSpy explained(&panel, &QtPanelModel::explanationChanged);
    panel.setQuery("n");
    ASSERT_TRUE(waitForRows());
    panel.explainSelected();
    EXPECT_TRUE(panel.hasExplanation());
    EXPECT_EQ(panel.explanation(), "\"n\" matched the name notes.txt");
    panel.hideSelected();
    EXPECT_EQ(hidden, std::vector<std::string>{"/home/ann/notes.txt"});
    EXPECT_FALSE(panel.hasExplanation()) << "the new search clears it";
    // One change when the explanation appears and one when it is cleared; more are allowed.
    EXPECT_GE(explained.count(), 2);
    // The same query was prepared twice: once when typed and again after the row was hidden.
    EXPECT_EQ(engine.prepared, (std::vector<std::string>{"n", "n"}));
}

// The view and the model share one mapping: Ctrl and Super are both the command key.
TEST(QtPanelModelModifiers, QtModifiersBecomeModelFlags) {
    // Ctrl and Super together set the command flag once, as flags are combined bit by bit, and the
    // number pad's modifier sets none.
    const struct {
        Qt::KeyboardModifiers qt;
        PanelModel::ModifierFlags flags;
    } cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier, PanelModel::shiftFlag},
        {Qt::MetaModifier, PanelModel::commandFlag},
        {Qt::AltModifier, PanelModel::optionFlag},
        {Qt::ControlModifier, PanelModel::commandFlag},
        {Qt::ControlModifier | Qt::MetaModifier, PanelModel::commandFlag},
        {Qt::ControlModifier | Qt::AltModifier, PanelModel::commandFlag | PanelModel::optionFlag},
        {Qt::ShiftModifier | Qt::MetaModifier, PanelModel::shiftFlag | PanelModel::commandFlag},
        {Qt::KeypadModifier, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelModifiers::flags(c.qt), c.flags);
    // Compared with a literal, since the table uses the constant on the expected side and would
    // still pass if its value changed.
    EXPECT_EQ(PanelModel::shiftFlag, 0x20000u);
}

} // namespace
} // namespace tarvello
