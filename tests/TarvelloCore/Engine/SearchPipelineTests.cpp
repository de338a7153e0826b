// The per-query pipeline end to end: prepareSearch on the test thread (the main thread),
// the job as the panel's searcher runs it, over a real engine and real files.

#include "Engine/SearchEngine.h"
#include "Localization/Localization.h"

#include "Search/AsyncSearcher.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

namespace tarvello {
namespace {

using testing::EngineTest;
using testing::Gate;
using testing::ids;

// Records each file search and can hand back a fixed result instead of searching.
struct SearchProbe {
    // Added before the gate and before any fixed result is handed back, so a search that is held
    // up or answered from `fixed` still counts as a call.
    struct Call {
        std::string text;
        int limit = 0;
        bool loosen = false;
    };
    // Guards `calls` alone: a job may run on the search queue's thread while the test thread
    // reads. The fields below are read without it, so set them before a job that should see them
    // starts.
    std::mutex mutex;
    std::vector<Call> calls;
    // While set, it answers each text alike and the index is not searched, which lets a test
    // choose corrections or loosening directly.
    std::optional<FileSearchResult> fixed;
    // Not owned, so the gate must outlive the jobs that may reach it. Null lets each search run
    // straight through.
    Gate* gate = nullptr;
    std::string gatedText;

    FileSearcher searcher() {
        // The function captures this probe by pointer, so the probe must outlive the engine that
        // holds the function.
        return [this](FileIndex& reader, std::string_view text, int limit, Date now, bool loosen,
                      const Calendar& calendar) {
            {
                // The lock ends with this block, before the gate. Were it held while a search
                // waits there, `texts()` would block until the gate opened.
                std::lock_guard lock(mutex);
                calls.push_back({std::string(text), limit, loosen});
            }
            // Stops just the search whose text equals `gatedText`; searches for other texts pass,
            // even while the gate is closed.
            if (gate && text == gatedText) gate->pass();
            if (fixed) return *fixed;
            return smartFileSearch(reader, text, limit, now, loosen, calendar);
        };
    }
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.text);
        return out;
    }
};

class CountingPassages : public PassageServices {
  public:
    // A plain prefix check that minds case: "what is due" is a question, "report" and "What" are
    // not. A test can therefore decide from the wording whether a query counts as one.
    bool isQuestion(std::string_view text) const override {
        ++questions;
        return text.find("what") == 0;
    }
    // The comma counts the call first and then returns `storedPassages`; the number of calls does
    // not change the answer.
    std::int64_t passageCount() override { return ++counted, storedPassages; }
    std::int64_t vectorCount(std::string_view) override { return storedVectors; }
    bool expansionAvailable() const override { return false; }
    // Hands back `result` whatever the text, and keeps the limit it was given so that a test can
    // check what the pipeline asked for.
    PassageResult search(std::string_view, int limit, bool) override {
        ++searched;
        lastLimit = limit;
        return result;
    }
    // Has its own counter, apart from `search`, because both return the same result and the rows
    // could not tell which one ran.
    PassageResult searchHybrid(std::string_view, LoadedModel&, int, bool, double, double) override {
        ++hybrid;
        return result;
    }
    // Mutable because `isQuestion` is const. The counters are atomic since jobs may run on another
    // thread; `lastLimit` and `result` are plain, so touch them only while no job runs.
    mutable std::atomic<int> questions{0};
    std::atomic<int> counted{0}, searched{0}, hybrid{0};
    int lastLimit = 0;
    std::int64_t storedPassages = 0;
    std::int64_t storedVectors = 0;
    PassageResult result;
};

class CountingModel : public ModelLoader {
  public:
    // Counts the request and returns null, so a job that asks for a model has to go on without
    // one.
    std::shared_ptr<LoadedModel> modelEmbedder() override {
        ++loads;
        return nullptr;
    }
    std::atomic<int> loads{0};
};

class PipelineTest : public EngineTest {
  protected:
    // The base fixture comes first, since its services are the ones changed here. The fakes must
    // be in place before `create`, which takes the services by move.
    void SetUp() override {
        EngineTest::SetUp();
        EngineServices s = services();
        s.fileSearch = probe.searcher();
        s.passages = passages;
        s.model = model;
        // A path with "/offline/" in it counts as being on a drive that is not connected; other
        // paths count as connected, whether or not the file exists.
        s.volumeConnected = [this](const std::string& path) {
            return path.find("/offline/") == std::string::npos;
        };
        // Stored before the engine is created, so it starts with the content version already
        // current.
        defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        engine = SearchEngine::create(ClipPolicy(), std::move(s));
        engine->start(settings);
        settle(*engine);
        // After the start, which keeps no row outside the folders to search.
        report = addFile(*engine, "Quarterly Report.pdf");
        // Three of the four names hold "report" and one does not. Tests below count on exactly
        // this, so another name with that word would change their numbers.
        notes = addFile(*engine, "report notes.txt");
        addFile(*engine, "old report draft.txt");
        addFile(*engine, "Holiday.jpg");
        settings.fallbackKeywords = {};
    }

    // Prepares and runs the job at once on the calling thread. When it returns the search is over,
    // so the probe and the counters can be read without waiting.
    std::vector<Suggestion> search(const std::string& text,
                                   std::optional<std::string> clipboard = std::nullopt) {
        return engine->prepareSearch(text, settings, clipboard)();
    }

    // Picks rows by payload and keeps their order, so quick answers, hints and clips do not
    // disturb a check on files.
    std::vector<std::string> fileTitles(const std::vector<Suggestion>& rows) {
        std::vector<std::string> out;
        for (const Suggestion& row : rows)
            if (std::holds_alternative<Suggestion::File>(row.payload)) out.push_back(row.title);
        return out;
    }

    // Declared before `engine` because members are destroyed in reverse order: the fixture lets go
    // of the engine before the probe its file search points to.
    SearchProbe probe;
    // Shared with the engine's services, so a test can change the stored counts or the result
    // after the engine has been created.
    std::shared_ptr<CountingPassages> passages = std::make_shared<CountingPassages>();
    std::shared_ptr<CountingModel> model = std::make_shared<CountingModel>();
    std::shared_ptr<SearchEngine> engine;
    TarvelloSettings settings;
    // Full paths as returned by `addFile`, used below for hidden results, passage hits and row
    // ids.
    std::string report, notes;
};

TEST_F(PipelineTest, FilesAndQuickAnswersEndToEnd) {
    const auto rows = search("report");
    EXPECT_EQ(fileTitles(rows).size(), 3u);
    // `back()` on an empty vector is undefined, so the test has to stop here if no search was
    // recorded. `calls` is read without the lock because the job has already ended.
    ASSERT_FALSE(probe.calls.empty());
    EXPECT_EQ(probe.calls.back().limit, 16) << "twice the result limit";
    EXPECT_TRUE(probe.calls.back().loosen);

    const auto sum = search("2+3");
    ASSERT_FALSE(sum.empty());
    EXPECT_EQ(sum.front().id, "calc");
    EXPECT_EQ(sum.front().title, "5");

    const auto holiday = search("holiday");
    ASSERT_EQ(fileTitles(holiday), std::vector<std::string>{"Holiday.jpg"});
}

TEST_F(PipelineTest, LooseningIsOffWhenAQuickToolOrASystemCommandAnswers) {
    // A quick answer alone does not turn loosening off: "2+3" gives a calculator row and still
    // loosens, while "uuid" and "sleep" do not.
    const struct {
        const char* text;
        bool loosen;
    } cases[] = {{"uuid", false}, {"sleep", false}, {"report", true}, {"2+3", true}};
    for (const auto& c : cases) {
        // Emptied for each case so that the count of 1 also shows that no query is searched twice,
        // once strictly and once loosened.
        probe.calls.clear();
        search(c.text);
        ASSERT_EQ(probe.calls.size(), 1u) << c.text;
        EXPECT_EQ(probe.calls.front().loosen, c.loosen) << c.text;
    }
}

TEST_F(PipelineTest, QueriesWithNothingToSearchRunNoFileSearch) {
    // Three ways to leave no file text: only excluded words, a clipboard prefix with or without
    // words after it, and a question mark with nothing behind it.
    for (const char* text : {"-report", "-old -report", "clip report", "cb", "?"}) {
        const auto rows = search(text);
        EXPECT_TRUE(fileTitles(rows).empty()) << text;
        // The note tells of corrected words or loosened matches, which come from a file search, so
        // none may appear here.
        for (const Suggestion& row : rows)
            EXPECT_NE(row.id, "hint-note") << text;
    }
    EXPECT_TRUE(probe.texts().empty()) << "excluded words are never searched for";
}

TEST_F(PipelineTest, ExclusionsBesideFiltersLeaveTheirFilesOut) {
    // "ext:txt" alone matches both text files; "-draft" then removes "old report draft.txt".
    const auto titles = fileTitles(search("ext:txt -draft"));
    EXPECT_EQ(titles, std::vector<std::string>{"report notes.txt"});
    // The searcher is given the filter without the exclusion, so the excluded word is applied to
    // its hits outside the file search.
    EXPECT_EQ(probe.texts(), std::vector<std::string>{"ext:txt"});
}

TEST_F(PipelineTest, ClipboardInputSearchesOnlyTheHistory) {
    settings.clipboard.enabled = true;
    SeededRandomSource random(1);
    engine->clips().record("report draft link https://example.com", std::nullopt, {}, Date(kNow),
                           ClipPolicy(), random);
    // Three files match "report" as well, so a single row shows that the files were left out.
    const auto rows = search("clip report");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Suggestion::Clip>(rows[0].payload));

    engine->clips().clear(true);
    // Prepared while the history is empty. The matching clip is recorded before the job runs, yet
    // the job still answers with the hint.
    const auto stale = engine->prepareSearch("cb report", settings, std::nullopt);
    SeededRandomSource again(2);
    engine->clips().record("report", std::nullopt, {}, Date(kNow), ClipPolicy(), again);
    EXPECT_EQ(ids(stale()), std::vector<std::string>{"hint-clip"})
        << "the job searches the copy taken when prepared";
}

TEST_F(PipelineTest, WithHistoryOffClipboardInputListsNoClipsOnlyHowToTurnItOn) {
    SeededRandomSource random(1);
    // A clip that matches is there from the start, so its absence from the rows is due to the
    // setting and not to an empty history.
    engine->clips().record("report draft", std::nullopt, {}, Date(kNow), ClipPolicy(), random);
    settings.clipboard.enabled = false;
    for (const char* typed : {"clip", "cb", "clip report", "clip links"}) {
        const auto rows = search(typed);
        ASSERT_EQ(rows.size(), 1u) << typed;
        EXPECT_EQ(rows[0].id, "hint-clip") << typed;
        EXPECT_EQ(rows[0].title, "Clipboard history is off") << typed;
        EXPECT_EQ(rows[0].subtitle, "Turn on “Keep clipboard history” in Tarvello’s settings") << typed;
        EXPECT_TRUE(std::holds_alternative<Suggestion::Hint>(rows[0].payload)) << typed;
    }
    // The same history with the setting on shows the clip again: switching off hid it without
    // removing it.
    settings.clipboard.enabled = true;
    EXPECT_TRUE(std::holds_alternative<Suggestion::Clip>(search("clip report").at(0).payload));
}

TEST_F(PipelineTest, TheJobReadsTheClipboardWhenItRunsForSnippets) {
    SeededRandomSource uuids(3);
    settings.snippets = {Snippet{Uuid::random(uuids), "sig", "Signature", "from {clipboard}"}};
    // The reader captures this counter by reference, so the job has to run before the counter goes
    // out of scope.
    std::atomic<int> reads{0};
    const auto job = engine->prepareSearchReadingClipboard("sig", settings, [&reads] {
        ++reads;
        return std::optional<std::string>("Ann");
    });
    EXPECT_EQ(reads, 0) << "preparing on the main thread never reads the clipboard";
    // Returns a marker text when no snippet row exists, so a missing row is not mistaken for a
    // snippet with empty text.
    auto snippetText = [](const std::vector<Suggestion>& rows) {
        for (const Suggestion& row : rows)
            if (const auto* snippet = std::get_if<Suggestion::Snippet>(&row.payload)) return snippet->text;
        return std::string("(no snippet row)");
    };
    EXPECT_EQ(snippetText(job()), "from Ann");
    EXPECT_EQ(reads, 1);

    // An owner that did not answer in time: the snippet gets no clipboard text.
    const auto silent =
        engine->prepareSearchReadingClipboard("sig", settings, [] { return std::optional<std::string>(); });
    // No answer from the owner must give the same text as a search prepared with no clipboard at
    // all.
    EXPECT_EQ(snippetText(silent()), snippetText(search("sig")));
    // Without this check the line above would also pass if neither search had a snippet row, since
    // both sides would be the marker.
    EXPECT_NE(snippetText(silent()), "(no snippet row)");
}

// Each keystroke makes a search: the clipboard's owner is asked only when a snippet that the
// rows show puts the clipboard's text in.
TEST_F(PipelineTest, TheClipboardIsReadOnlyForASnippetShownThatHoldsIt) {
    SeededRandomSource uuids(5);
    // Both snippets hold a placeholder, but only the first one's is the clipboard: "addr" finds
    // its snippet and still causes no read.
    settings.snippets = {Snippet{Uuid::random(uuids), "sig", "Signature", "from {clipboard}"},
                         Snippet{Uuid::random(uuids), "addr", "Address", "1 Main St, {date}"}};
    const struct {
        const char* typed;
        int reads;
    } cases[] = {
        {"qzx", 0},         // no snippet found
        {"q", 0},           // too short for any snippet
        {"addr", 0},        // a snippet without the clipboard
        {"clip sig", 0},    // the history alone is searched
        {"   ", 0},         // blank
        {"sig", 1},         // its keyword
        {"  signat  ", 1},  // its name
        {"?sig", 1},        // a question asked of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new counter for each case, so the expected number is that of one search and not a
        // running total.
        std::atomic<int> reads{0};
        engine->prepareSearchReadingClipboard(c.typed, settings, [&reads] {
            ++reads;
            return std::optional<std::string>("Ann");
        })();
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(PipelineTest, TheNoteTellsOfCorrectionsAndLoosening) {
    FileSearchResult corrected;
    // The hit points to a file that exists on disk, as a vanished one would be left out of the
    // rows.
    corrected.hits = {Hit{FileRecord::make(report, 1, Date(kNow)), 10, true}};
    corrected.corrected = {{"reprot", "report"}};
    probe.fixed = corrected;
    // The one correction, given in lower case, replaces both spellings, while "and" stays as
    // typed.
    auto rows = search("Reprot and REPROT");
    auto note =
        std::find_if(rows.begin(), rows.end(), [](const Suggestion& r) { return r.id == "hint-note"; });
    ASSERT_NE(note, rows.end());
    EXPECT_EQ(note->title, "Showing results for “report and report”");
    // Each language quotes the corrected words with its own marks.
    for (const auto& [language, expected] :
         std::vector<std::pair<const char*, const char*>>{{"de", "Ergebnisse für „report“"},
                                                          {"ja", "「report」の検索結果を表示"},
                                                          {"zh-Hans", "显示“report”的结果"}}) {
        // The language is shared by the whole process and the note's text is made during the
        // search, so it has to be set before searching.
        l10n::setLanguage(language);
        rows = search("Reprot");
        // Looked up again because assigning `rows` made the earlier iterator invalid.
        note =
            std::find_if(rows.begin(), rows.end(), [](const Suggestion& r) { return r.id == "hint-note"; });
        // Put back before the checks: a failed ASSERT leaves the test at once and would otherwise
        // leave later tests in this language.
        l10n::setLanguage("en");
        ASSERT_NE(note, rows.end());
        EXPECT_EQ(note->title, expected);
    }

    // Without corrections, the note can come only from `relaxed`.
    corrected.corrected.clear();
    corrected.relaxed = true;
    probe.fixed = corrected;
    rows = search("quarterly things");
    note = std::find_if(rows.begin(), rows.end(), [](const Suggestion& r) { return r.id == "hint-note"; });
    ASSERT_NE(note, rows.end());
    EXPECT_EQ(note->title, "Closest matches");
}

// A fake that keeps what it was asked and works without a model. Text is embedded as a fixed
// vector, `nearest` names one chosen path, and `fuse` appends that file to the lexical hits. The
// limits and weights are only stored, so a test sees them exactly as the engine passed them.
class NeighbourMeaning : public MeaningSearch {
  public:
    std::int64_t count() override { return 1; }
    std::optional<std::vector<float>> embed(std::string_view text) override {
        embedded.push_back(std::string(text));
        return std::vector<float>{1, 0};
    }
    std::vector<Neighbour> nearest(const std::vector<float>&, int k, double minSimilarity) override {
        askedK = k;
        askedMin = minSimilarity;
        // The neighbour comes back with similarity 0.9 whatever `k` and `minSimilarity` are.
        return {{neighbour, 0.9}};
    }
    std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic,
                          const Lookup& lookup, int limit, double weight, double minSimilarity) override {
        fusedLimit = limit;
        fusedWeight = weight;
        fusedMin = minSimilarity;
        std::vector<Hit> out = lexical;
        // A path that `lookup` does not know adds no hit, so the neighbour shows up only if its
        // record can be found.
        for (const auto& [path, similarity] : semantic)
            if (auto record = lookup(path)) out.push_back(Hit{*record, similarity, false});
        return out;
    }
    std::string neighbour;
    std::vector<std::string> embedded;
    int askedK = 0, fusedLimit = 0;
    // `askedMin` starts at -1 because 0.0 is the value expected below; a start of 0 would pass
    // even if `nearest` had not been called.
    double askedMin = -1, fusedWeight = 0, fusedMin = 0;
};

TEST_F(PipelineTest, MeaningSearchBlendsInNeighboursWhenFilesAreFew) {
    auto meaning = std::make_shared<NeighbourMeaning>();
    meaning->neighbour = files.file("Holiday.jpg");
    engine->setMeaningSearch(meaning);

    // Neither word is in the name "Holiday.jpg", so that row can only come from the neighbour.
    const auto titles = fileTitles(search("quarterly vacation"));
    EXPECT_EQ(meaning->embedded, std::vector<std::string>{"quarterly vacation"});
    EXPECT_EQ(meaning->askedK, 20);
    // `nearest` is asked with no real lower bound; the threshold of 0.38 goes to `fuse` instead,
    // so weak neighbours are for the fusing step to judge.
    EXPECT_EQ(meaning->askedMin, 0.0);
    EXPECT_EQ(meaning->fusedLimit, 16);
    EXPECT_EQ(meaning->fusedWeight, 0.6);
    EXPECT_EQ(meaning->fusedMin, 0.38);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Holiday.jpg"), titles.end())
        << "the neighbour's record comes from the index";

    meaning->embedded.clear();
    search("report"); // three files are fewer than the limit of 8
    EXPECT_EQ(meaning->embedded.size(), 1u);
    // Now the three file hits equal the limit. Before, 3 was below 8 and the text was embedded; 3
    // is not below 3, so it is not.
    settings.resultLimit = 3;
    meaning->embedded.clear();
    search("report");
    EXPECT_TRUE(meaning->embedded.empty()) << "as many file hits as the limit: no meaning search";
    engine->setMeaningSearch(nullptr);
}

TEST_F(PipelineTest, HiddenAndVanishedFilesAreLeftOut) {
    // Has "/offline/" in its path, so the fixture's `volumeConnected` reports its drive as not
    // connected.
    const std::string offline = "/media/ann/offline/report archive.txt";
    // Only a path is made here, no file, and its drive counts as connected. That is what sets it
    // apart from the offline one.
    const std::string vanished = files.file("report gone.txt");
    // The writer is used on the index queue, and `sync` returns once both records are in, so the
    // search below can find them.
    engine->indexQueue().sync([&] {
        engine->writer().upsert(FileRecord::make(offline, 1, Date(kNow)), {});
        engine->writer().upsert(FileRecord::make(vanished, 1, Date(kNow)), {});
    });
    // The second entry is the folder that holds the test files. If hiding worked by prefix, it
    // would take out each file in it.
    settings.hiddenResults = {notes, files.path()};

    const auto titles = fileTitles(search("report"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Quarterly Report.pdf", "old report draft.txt"}))
        << "hidden by exact path only; vanished and offline files left out";

    // The search leaves the removal to the index queue, so it is waited for before the index is
    // checked.
    engine->indexQueue().drain();
    // The reader is shared with searches, so it is used only under its lock.
    std::lock_guard lock(engine->readerLock());
    EXPECT_FALSE(engine->reader().contains(vanished)) << "a vanished file leaves the index";
    EXPECT_TRUE(engine->reader().contains(offline)) << "a file on a drive that is not connected stays";
}

TEST_F(PipelineTest, ABlankQueryIsAnsweredWithoutTheReaderLockOrPassageWork) {
    // With these settings and stored counts a question would be given passage work, so the zeros
    // checked below are due to the blank text.
    settings.questionSearch = true;
    passages->storedPassages = 10;
    passages->storedVectors = 10;
    std::unique_lock held(engine->readerLock()); // a background search is running
    for (const char* text : {"", "   ", "\t"}) {
        auto job = engine->prepareSearch(text, settings, std::nullopt);
        // Run on another thread because this one owns the lock: a job that needed the reader would
        // have to wait for `held`.
        auto rows = std::async(std::launch::async, job);
        ASSERT_EQ(rows.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the blank job waited for the reader lock";
        EXPECT_TRUE(rows.get().empty());
    }
    held.unlock();
    // The counters only go up, so a sum of 0 means each of them is 0.
    EXPECT_EQ(passages->questions.load() + passages->counted.load() + model->loads.load(), 0);
    EXPECT_TRUE(probe.texts().empty());
}

TEST_F(PipelineTest, OnlyTheNewestOfQuickSuccessiveSearchesDeliversRows) {
    auto queue = SearchEngine::makeSearchQueue();
    EXPECT_EQ(queue->label(), "llc.tidemarrow.tarvello.search");
    AsyncSearcher<std::vector<Suggestion>> searcher(queue, main);
    std::vector<std::vector<std::string>> delivered;
    // Handed over through the main queue, so `delivered` is filled during `runAll` and not on the
    // search queue's thread.
    auto deliver = [&](std::vector<Suggestion> rows) { delivered.push_back(fileTitles(rows)); };

    Gate first;
    // Gate and text are set before the first submit, since the search thread reads them without a
    // lock.
    probe.gate = &first;
    probe.gatedText = "rep";
    searcher.submit(AsyncSearcher<std::vector<Suggestion>>::isInstant("", "rep"),
                    engine->prepareSearch("rep", settings, std::nullopt), deliver);
    first.waitUntilEntered(); // the first search runs and holds the reader lock
    // Both are submitted while "rep" is held at the gate, so "holiday" takes the place of "repo"
    // before that one can start.
    searcher.submit(false, engine->prepareSearch("repo", settings, std::nullopt), deliver);
    searcher.submit(false, engine->prepareSearch("holiday", settings, std::nullopt), deliver);
    EXPECT_TRUE(searcher.isPending());
    first.open();
    // The order matters: the jobs have to end on the search queue before their rows are waiting on
    // the main queue for `runAll`.
    queue->drain();
    main->runAll();

    // "rep" did run to its end, but newer searches had been submitted by then, so its rows are
    // dropped.
    EXPECT_EQ(delivered, (std::vector<std::vector<std::string>>{{"Holiday.jpg"}}));
    EXPECT_EQ(probe.texts(), (std::vector<std::string>{"rep", "holiday"})) << "the middle search never ran";
    EXPECT_FALSE(searcher.isPending());
}

TEST_F(PipelineTest, QuestionsPutPassageAnswersFirst) {
    settings.questionSearch = true;
    settings.resultLimit = 3;
    passages->storedPassages = 12;
    // A path without a file: its hit gets no row, and the answer after it moves up to second
    // place.
    const std::string missing = files.file("gone.pdf");
    // The blank line inside the text appears as a single space in the subtitle, which also puts
    // the page and the section in front.
    passages->result.hits = {PassageHit{report, "Revenue grew\n\nby 12 %", 4, std::string("Summary")},
                             PassageHit{missing, "never shown", std::nullopt, std::nullopt},
                             PassageHit{notes, "notes say 12", std::nullopt, std::nullopt}};

    // A confident answer: the answers, then the other rows without the answers' files.
    auto rows = search("what grew by 12 percent in the report");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "passage-" + report);
    EXPECT_EQ(rows[0].title, "Quarterly Report.pdf");
    EXPECT_EQ(rows[0].subtitle, "page 4, Summary: Revenue grew by 12 %");
    EXPECT_EQ(rows[1].id, "passage-" + notes);
    // Both files match "report" by name too, so without this rule they would be listed a second
    // time below their own answers.
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].id, "file-" + report);
        EXPECT_NE(rows[i].id, "file-" + notes);
    }
    // Passages are asked for with a limit of 4 although the result limit is 3.
    EXPECT_EQ(passages->lastLimit, 4);
    EXPECT_EQ(model->loads.load(), 0) << "no model is asked for without stored vectors";

    // A weak result: the hint, the answers, the rows, cut to 4 even with a limit of 3.
    passages->result.weak = true;
    // "report" alone is no question to the fake; the leading mark forces one. The hint and two
    // answers take three places, which leaves one for an ordinary row.
    rows = search("? report");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(ids(rows)[0], "passage-none");
    EXPECT_EQ(rows[0].title, "No clear answer in your files");
    EXPECT_EQ(rows[1].id, "passage-" + report);
    EXPECT_EQ(rows[2].id, "passage-" + notes);

    // No answers: the hint, then the ordinary rows, cut to the limit.
    passages->result.hits.clear();
    // The hint counts towards the limit of 3, so two ordinary rows remain.
    rows = search("? report");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "passage-none");
    EXPECT_EQ(rows[0].subtitle, "Showing file matches instead");

    // No file matches either: the hint says nothing of file matches.
    rows = search("? qqzxv wwkjq");
    // The hint stays even when nothing matched, so the list must not be empty before its first row
    // is read.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "passage-none");
    for (const Suggestion& row : rows)
        EXPECT_FALSE(std::holds_alternative<Suggestion::File>(row.payload)) << row.id;
    EXPECT_EQ(rows[0].subtitle, "");

    // Not a question, not forced: no passage search at all.
    const int before = passages->searched.load();
    search("report");
    EXPECT_EQ(passages->searched.load(), before);
}

// Two copies of one document answer alike: each row names its folder. An excerpt that stops
// inside its passage ends in "…", whatever the passage's language.
TEST_F(PipelineTest, AnswerRowsTellCopiesApartAndSayWhereThePassageGoesOn) {
    settings.questionSearch = true;
    passages->storedPassages = 12;
    // The folder has to exist before a file can be added inside it.
    std::filesystem::create_directories(std::filesystem::path(files.file("Archive")));
    const std::string copy = addFile(*engine, "Archive/Quarterly Report.pdf");
    PassageHit first{report, "Revenue grew by 12 %", 4, std::nullopt};
    PassageHit second{copy, "Revenue grew by 12 %", 4, std::nullopt};
    // With neither page nor section the subtitle is the excerpt alone; `goesOn` then adds the "…"
    // even after a full stop.
    PassageHit cut{notes, "收入增长了百分之十二。", std::nullopt, std::nullopt};
    cut.goesOn = true;
    passages->result.hits = {first, second, cut};

    const auto rows = search("what grew by 12 percent in the report");
    ASSERT_GE(rows.size(), 3u);
    // Equal titles are what bring the folder into the next two subtitles, ahead of the page.
    EXPECT_EQ(rows[0].title, rows[1].title);
    EXPECT_EQ(rows[0].subtitle, paths::parent(report) + ", page 4: Revenue grew by 12 %");
    EXPECT_EQ(rows[1].subtitle, paths::parent(copy) + ", page 4: Revenue grew by 12 %");
    EXPECT_EQ(rows[2].subtitle, "收入增长了百分之十二。…") << "a name of its own needs no folder";
}

TEST_F(PipelineTest, StoredVectorsLoadTheModelInsideTheJob) {
    settings.questionSearch = true;
    passages->storedPassages = 3;
    passages->storedVectors = 3;
    // Preparing happens on the main thread, so the slow work of loading a model is left to the
    // job.
    auto job = engine->prepareSearch("? what is due", settings, std::nullopt);
    EXPECT_EQ(model->loads.load(), 0) << "preparing loads nothing";
    job();
    EXPECT_EQ(model->loads.load(), 1);
    // The fake loader returns null, so the job falls back to `search` and still answers the
    // question.
    EXPECT_EQ(passages->searched.load(), 1) << "without a loaded model the lexical search runs";
}

TEST_F(PipelineTest, AForcedQuestionDropsTheMarkAndTheSpaces) {
    settings.questionSearch = true;
    passages->storedPassages = 1;
    // The spaces before the mark and after it go, but the two between the words stay as typed.
    search("  ?  report  numbers");
    ASSERT_FALSE(probe.calls.empty());
    EXPECT_EQ(probe.calls.back().text, "report  numbers");
}

TEST_F(PipelineTest, ScriptsAndRunningAppsReachTheRows) {
    // Services are fixed when an engine is created, so this test builds a second engine instead of
    // changing the fixture's.
    EngineServices s = services();
    s.discoverScripts = [this](const std::vector<std::string>&) {
        return std::vector<UserScript>{UserScript{files.file("backup.sh"), UserScript::Kind::shell}};
    };
    int listed = 0;
    s.runningApps = [&listed] {
        ++listed;
        return std::vector<RunningApp>{{"Text Editor", "org.gnome.TextEditor"}};
    };
    auto other = SearchEngine::create(ClipPolicy(), std::move(s));
    settings.scriptPaths = {files.path()};
    other->refreshUserActions(settings, true);
    // Scripts are discovered on the actions queue; without waiting for it, the search could be
    // prepared before "backup.sh" is known.
    other->actionsQueue().drain();

    const auto found = ids(other->prepareSearch("backup", settings, std::nullopt)());
    EXPECT_NE(std::find(found.begin(), found.end(), "script-" + files.file("backup.sh")), found.end());
    EXPECT_EQ(listed, 0) << "running applications are listed only for quit commands";

    // "text" matches the name "Text Editor", while the row's id is built from the application's
    // own id.
    const auto rows = other->prepareSearch("quit text", settings, std::nullopt)();
    EXPECT_EQ(listed, 1);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "sys-quit:org.gnome.TextEditor");
}

} // namespace
} // namespace tarvello
