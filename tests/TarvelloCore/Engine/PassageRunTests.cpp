// The engine's question search on a real data folder: documents on disk are walked into
// the index, caught up into the passage database on the passages queue, and questions
// typed into the pipeline come back as answer rows.

#include "Engine/OnDemandModel.h"
#include "Engine/SearchEngine.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelStore.h"
#include "Passages/PassageChunker.h"
#include "Passages/PassageStore.h"
#include "Passages/Utf16.h"
#include "Support/Text.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/ProcessProbe.h"
#include "TarvelloCore/Model/TinyModel.h"
#include "TarvelloCore/Passages/UnspacedParagraphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

class PassageRunTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        docs = files.file("docs");
        fs::create_directories(docs);
        settings.roots = {docs};
        settings.indexExternalDrives = false;
        settings.questionSearch = true;
        settings.fallbackKeywords = {};
    }

    std::shared_ptr<SearchEngine> makePassageEngine(EngineServices s) {
        s.passagePause = std::chrono::milliseconds(0);
        auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
        engine->onStatusChange = [this] { ++statusChanges; };
        return engine;
    }

    std::string write(const std::string& name, const std::string& text, int ageSeconds = 3600) {
        const std::string path = docs + "/" + name;
        fileio::writeAtomically(path, text);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return path;
    }

    // Lets the index queue and the passages queue finish, then runs what they handed over.
    void finish(SearchEngine& engine) {
        for (int i = 0; i < 3; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }

    std::vector<Suggestion> ask(SearchEngine& engine, const std::string& text) {
        return engine.prepareSearch(text, settings, std::nullopt)();
    }

    std::int64_t storedDocuments() {
        PassageStore store(data.file(PassageStore::fileName));
        return store.fileCount();
    }

    std::string docs;
    TarvelloSettings settings;
    int statusChanges = 0;
};

TEST_F(PassageRunTest, QuestionsAreAnsweredFromDocumentsThatFollowEditsAndDeletions) {
    const std::string log =
        write("keeper log.txt", "The lighthouse keeper recorded three storms in March.\n\n"
                                "Each storm broke a window of the lamp room.");
    const std::string tides = write("tides.md", "# Tides\n\nSpring tides flooded the harbour wall twice.");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);

    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages");
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "passage-" + log);
    EXPECT_EQ(rows[0].title, "keeper log.txt");
    EXPECT_NE(rows[0].subtitle.find("storms"), std::string::npos) << rows[0].subtitle;

    // The log is rewritten: the next run reads it again and the old wording is gone.
    write("keeper log.txt", "Fog kept the keeper awake for a week; the foghorn sounded every night.", 60);
    engine->scan(settings);
    finish(*engine);
    rows = ask(*engine, "what kept the keeper awake?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "passage-" + log);
    EXPECT_NE(rows[0].subtitle.find("Fog"), std::string::npos) << rows[0].subtitle;
    rows = ask(*engine, "how many storms broke the lamp room window?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "passage-none");

    // The tides file is deleted: its passages go with it.
    fs::remove(tides);
    engine->scan(settings);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 1);
    EXPECT_EQ(engine->passageStatus(), "1 document and 1 passage");
}

TEST_F(PassageRunTest, FileSystemChangesReachThePassagesWithoutAWalk) {
    realWatcher = true;
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 1);

    auto eventually = [&](std::int64_t documents) {
        for (int i = 0; i < 200; ++i) {
            finish(*engine);
            if (storedDocuments() == documents) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };
    const std::string tides = docs + "/tides.md";
    fileio::writeAtomically(tides, "Spring tides flooded the harbour wall twice.");
    ASSERT_TRUE(eventually(2)) << "the new document was never read";
    fs::remove(tides);
    EXPECT_TRUE(eventually(1)) << "the deleted document was never forgotten";

    // A folder moved in is walked on its own, and its documents are read too.
    const std::string outside = data.file("harbour");
    fs::create_directories(outside);
    fileio::writeAtomically(outside + "/harbour notes.txt", "The harbour master counted forty boats.");
    fs::rename(outside, docs + "/harbour");
    EXPECT_TRUE(eventually(2)) << "the document of the folder moved in was never read";
}

TEST_F(PassageRunTest, AnOwedWalkLeavesPassagesAloneAndAnEnergyPauseRetriesLater) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    write("tides.md", "Spring tides flooded the harbour wall twice.");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 2);

    // The machine is hot: a run that finds documents to look at pauses and is retried later.
    // The index queue is held so that the run sees the index as it still is.
    EnergyState hot;
    hot.thermal = EnergyState::Thermal::critical;
    energy->set(hot);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    engine->indexQueue().async([released] { released.wait(); });
    engine->rebuild(settings);
    engine->updatePassages(settings);
    engine->passagesQueue().drain();
    main->runAll();
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages (paused to save battery or cool down)");
    ManualTimer::State& retry = passageRetry();
    EXPECT_EQ(retry.delay, std::chrono::minutes(10));
    std::function<void()> work = takeWork(retry);
    ASSERT_TRUE(work);

    // The rebuild empties the index and its walk waits for the machine to cool down. The
    // index lists nothing meanwhile, which says nothing about the documents on disk.
    release.set_value();
    finish(*engine);
    engine->updatePassages(settings);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 2);

    // Cool again: the walk fills the index, the retried run finds everything current.
    energy->set(EnergyState());
    takeWork(energyRetry())();
    finish(*engine);
    work();
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 2);
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages");
}

// Processor time of every thread of this process, in seconds.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A PDF with more text on its first page than the index reads, and nested forms on its
// second: the index passes it, question search reads every page.
TEST_F(PassageRunTest, AHostilePdfIsEndedAtTheLimitAndLeavesNothingRunning) {
    std::string text;
    while (text.size() < 7100)
        text += "The lighthouse keeper logged storms. ";
    const std::string pdf = write("hostile.pdf", makePdfBomb(16, text.substr(0, 7100)));
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    EngineServices s = services();
    s.passageReadTimeout = 1.0;
    auto engine = makePassageEngine(std::move(s));
    engine->start(settings);
    finish(*engine);

    EXPECT_EQ(storedDocuments(), 2) << "the hostile file is recorded, without passages";
    EXPECT_TRUE(engine->isPoisoned(pdf));
    EXPECT_TRUE(childProcesses().empty()) << "no reader process is left running";
    // Idle, the program uses next to no processor time: no reading runs on behind it.
    const double before = processorSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(processorSeconds() - before, 0.3);

    // The file is not read again.
    engine->updatePassages(settings);
    finish(*engine);
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_EQ(engine->passageStatus(), "2 documents and 1 passage");
}

// Office and RTF documents that keep their reader busy are read in the helper as PDFs are:
// a reading past its limit ends there, and no thread of the program reads on behind it
// while the run goes on to the next document. Ordinary ones still answer questions.
TEST_F(PassageRunTest, HostileOfficeAndRtfReadingsEndAtTheLimitAndLeaveNothingRunning) {
    const std::string pptx = write("flood.pptx", makeMarkupFloodPptx());
    const std::string rtf = write("control words.rtf", makeControlWordRtf(6'000'000));
    EngineServices s = services();
    s.passageReadTimeout = 0.001; // no reading of these files keeps it
    auto engine = makePassageEngine(std::move(s));
    engine->start(settings);
    finish(*engine);

    EXPECT_EQ(storedDocuments(), 2) << "both are recorded, without passages";
    EXPECT_TRUE(engine->isPoisoned(pptx));
    EXPECT_TRUE(engine->isPoisoned(rtf));
    EXPECT_EQ(threadsNamed("extraction"), 0) << "a reading thread runs on";
    EXPECT_TRUE(childProcesses().empty()) << "a reader process runs on";
}

TEST_F(PassageRunTest, OfficeAndRtfTextReadInTheHelperAnswersQuestions) {
    write("harbour.docx", makeDocx({"The harbour master counted forty ships in June."}));
    const std::string rtf =
        write("storms.rtf", "{\\rtf1\\ansi The lighthouse keeper logged nine storms in March.\\par}");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages");
    EXPECT_EQ(threadsNamed("extraction"), 0) << "no document was read on a thread of the program";
    const std::vector<Suggestion> rows = ask(*engine, "how many storms did the lighthouse keeper log?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().id, "passage-" + rtf);
    EXPECT_NE(rows.front().subtitle.find("nine storms"), std::string::npos) << rows.front().subtitle;
}

// Documents whose passages are hard to cut: a heading line of hundreds or thousands of
// words (at the start, or after an introduction) in Markdown, RTF and Word, lines of
// Chinese and long tokens that fill a passage's bytes before its words, and plain prose.
// Every one is read whole: consecutive passages leave nothing between them (up to the cut
// to the first 40 and last 20), every stored text keeps its byte bound, and the words of
// the body after a heading are found.
TEST_F(PassageRunTest, EveryDocumentIsCutIntoPassagesThatLeaveNoTextOut) {
    const std::string body = [] {
        std::string out;
        for (int i = 0; i < 20; ++i)
            out += "The lighthouse keeper logged nine storms in March and mended the lamp. ";
        return out;
    }();
    auto heading = [](int words) {
        std::string line = "#";
        for (int i = 0; i < words; ++i)
            line += " chapter";
        return line;
    };
    std::string intro;
    for (int i = 0; i < 100; ++i)
        intro += "introduction ";
    auto asRtf = [](const std::vector<std::string>& paragraphs) {
        std::string out = "{\\rtf1\\ansi ";
        for (const auto& paragraph : paragraphs)
            out += paragraph + "\\par\\par\n";
        return out + "}";
    };

    struct Case {
        std::string name;
        std::string content;
        std::string bodyWord; // an FTS phrase of the body
    };
    std::vector<Case> cases;
    for (const int words : {300, 20'000}) {
        for (const bool first : {true, false}) {
            const std::string label = std::to_string(words) + (first ? " first" : " after 100 words");
            std::vector<std::string> paragraphs;
            if (!first) paragraphs.push_back(intro);
            paragraphs.push_back(heading(words));
            paragraphs.push_back(body);
            cases.push_back({"heading " + label + ".md", text::join(paragraphs, "\n\n"), "storms"});
            cases.push_back({"heading " + label + ".rtf", asRtf(paragraphs), "storms"});
            cases.push_back({"heading " + label + ".docx", makeDocx(paragraphs), "storms"});
        }
    }
    // 300 lines of 40 different ideographs; a line is one word of 120 bytes.
    std::vector<std::string> chineseLines;
    for (int line = 0; line < 300; ++line) {
        std::string characters;
        for (int k = 0; k < 40; ++k)
            text::appendCodePoint(characters, static_cast<char32_t>(0x4E00 + line * 40 + k));
        chineseLines.push_back(characters);
    }
    cases.push_back({"chinese lines.txt", text::join(chineseLines, "\n"), "\"" + chineseLines[100] + "\""});
    // 400 tokens of 60 characters.
    std::vector<std::string> tokens;
    for (int i = 0; i < 400; ++i) {
        std::string token = "token" + std::to_string(1000 + i);
        tokens.push_back(token + std::string(60 - token.size(), 'q'));
    }
    cases.push_back({"long tokens.txt", text::join(tokens, " "), tokens[145]});
    std::string prose;
    for (int i = 0; i < 120; ++i)
        prose += i == 70 ? "An albatross circled the harbour for an hour. "
                         : "The harbour master counted the ships that came in with the tide. ";
    cases.push_back({"prose.txt", prose, "albatross"});

    for (const Case& c : cases)
        write(c.name, c.content);
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);

    PassageStore store(data.file(PassageStore::fileName));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = docs + "/" + c.name;
        const std::optional<PassageStore::FileInfo> info = store.fileInfo(path);
        EXPECT_TRUE(info) << "not read";
        if (!info) continue;
        std::vector<std::int64_t> ids;
        store.rows("SELECT chunk.id FROM chunk JOIN file ON file.id = chunk.file_id WHERE file.path = ?",
                   {path}, [&ids](const PassageStore::Row& row) { ids.push_back(row.integer(0)); });
        std::vector<StoredChunk> chunks = store.chunks(ids);
        std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
        EXPECT_GE(chunks.size(), 2u);
        if (chunks.empty()) continue;
        EXPECT_LE(chunks.size(), 60u);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_LE(chunks[i].text.size(), PassageChunker::maxTextBytes);
            EXPECT_LE(chunks[i].snippet.size(), PassageChunker::maxSnippetBytes);
            EXPECT_LE(chunks[i].heading.value_or("").size(), PassageChunker::maxHeadingBytes);
            if (i == 0 || (info->truncated && i == static_cast<std::size_t>(PassageChunker::keepFirst)))
                continue;
            EXPECT_LE(chunks[i].start, chunks[i - 1].end) << "text left out before passage " << i;
            EXPECT_GT(chunks[i].end, chunks[i - 1].end) << "passage " << i << " does not move on";
        }
        EXPECT_EQ(chunks.front().start, 0);
        EXPECT_GT(
            store
                .scalarInt("SELECT COUNT(*) FROM chunk_fts JOIN chunk ON chunk.id = chunk_fts.rowid "
                           "JOIN file ON file.id = chunk.file_id WHERE chunk_fts MATCH ? AND file.path = ?",
                           {c.bodyWord, path})
                .value_or(0),
            0)
            << c.bodyWord << " is in no passage";
    }
}

// Paragraphs of 20,000 characters without spaces or line breaks: Chinese, its sentences
// ended by "。", and Japanese without punctuation. Each is one run of text, many passages
// long: every character of it is in a passage, each passage within its bytes, and each
// next one starts where the cut before it ended, after a sentence where there is one, else
// between two characters.
TEST_F(PassageRunTest, AParagraphWithoutSpacesIsReadWhole) {
    struct Case {
        std::string name;
        std::string content;
        bool sentences;
    };
    const std::vector<Case> cases = {{"chinese.txt", chineseParagraph(20'000), true},
                                     {"japanese.txt", japaneseParagraph(20'000), false}};
    for (const Case& c : cases)
        write(c.name, c.content);
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);

    PassageStore store(data.file(PassageStore::fileName));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = docs + "/" + c.name;
        const std::optional<PassageStore::FileInfo> info = store.fileInfo(path);
        ASSERT_TRUE(info) << "not read";
        EXPECT_FALSE(info->truncated);
        std::vector<std::int64_t> ids;
        store.rows("SELECT chunk.id FROM chunk JOIN file ON file.id = chunk.file_id WHERE file.path = ?",
                   {path}, [&ids](const PassageStore::Row& row) { ids.push_back(row.integer(0)); });
        std::vector<StoredChunk> chunks = store.chunks(ids);
        std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
        ASSERT_GE(chunks.size(), 7u) << "60,000 bytes in passages of at most 8,192";
        EXPECT_LE(chunks.size(), 60u);

        const std::string normal = PassageChunker::normalized(c.content);
        EXPECT_EQ(chunks.front().start, 0);
        EXPECT_EQ(chunks.back().end, utf16::length(normal)) << "the end of the paragraph is in no passage";
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const std::string& text = chunks[i].text;
            EXPECT_EQ(std::string(utf16::slice(normal, chunks[i].start, chunks[i].end)), text) << i;
            EXPECT_LE(text.size(), PassageChunker::maxTextBytes) << i;
            EXPECT_LE(chunks[i].snippet.size(), PassageChunker::maxSnippetBytes) << i;
            EXPECT_FALSE(text.rfind("\u3099", 0) == 0 || text.rfind("\u309A", 0) == 0)
                << "passage " << i << " starts inside a character";
            if (i + 1 == chunks.size()) break;
            // Beside a piece of the run that nearly fills a passage there is nothing to repeat.
            EXPECT_EQ(chunks[i + 1].start, chunks[i].end) << "passage " << i + 1;
            if (c.sentences) {
                const bool quoted = text.size() >= 6 && text.compare(text.size() - 6, 6, "\u3002\u300D") == 0;
                const bool plain = text.size() >= 3 && text.compare(text.size() - 3, 3, "\u3002") == 0;
                EXPECT_TRUE(quoted || plain) << "passage " << i << " ends inside a sentence";
            } else {
                EXPECT_GT(text.size() + 6, PassageChunker::maxTextBytes) << "passage " << i << " cut early";
            }
        }
    }
    // A sentence from the end of the Chinese paragraph is found: the full-text index takes
    // each sentence between its punctuation as one token.
    const std::string chinese = chineseParagraph(20'000);
    const std::size_t lastStop = chinese.rfind("\u3002");
    std::size_t sentenceStart = chinese.rfind("\u3002", lastStop - 1) + 3;
    for (const char* mark : {"\u300D", "\u300C"}) // the quotes of the sentence before and of this one
        if (chinese.compare(sentenceStart, 3, mark) == 0) sentenceStart += 3;
    const std::string sentence = chinese.substr(sentenceStart, lastStop - sentenceStart);
    EXPECT_GT(store
                  .scalarInt("SELECT COUNT(*) FROM chunk_fts JOIN chunk ON chunk.id = chunk_fts.rowid "
                             "JOIN file ON file.id = chunk.file_id WHERE chunk_fts MATCH ? AND file.path = ?",
                             {"\"" + sentence + "\"", docs + "/chinese.txt"})
                  .value_or(0),
              0)
        << sentence << " is in no passage";
}

TEST_F(PassageRunTest, AFullDiskPausesQuestionSearchUntilThereIsRoom) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    write("tides.md", "Spring tides flooded the harbour wall twice.");
    auto free = std::make_shared<std::atomic<std::uint64_t>>(1u << 20);
    EngineServices s = services();
    s.freeBytes = [free](const std::string&) { return std::optional<std::uint64_t>(free->load()); };
    auto engine = makePassageEngine(std::move(s));
    engine->start(settings);
    finish(*engine);
    const std::string paused =
        "Question search paused: the disk is full. Free some space and Tarvello will carry on.";
    EXPECT_EQ(engine->passageStatus(), paused);
    EXPECT_EQ(storedDocuments(), 0);
    ManualTimer::State& retry = passageRetry();
    EXPECT_EQ(retry.delay, std::chrono::seconds(30));

    // Still full at the next look: still paused, and looked at again later.
    std::function<void()> work = takeWork(retry);
    ASSERT_TRUE(work);
    work();
    finish(*engine);
    EXPECT_EQ(engine->passageStatus(), paused);
    EXPECT_EQ(storedDocuments(), 0);
    work = takeWork(retry);
    ASSERT_TRUE(work);

    // Room again: the run goes on.
    free->store(1ull << 30);
    work();
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 2);
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages");
    EXPECT_FALSE(takeWork(retry));
}

TEST_F(PassageRunTest, AFailedIndexListingLeavesPassagesAlone) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    write("tides.md", "Spring tides flooded the harbour wall twice.");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 2);

    // The reader's listing of documents now fails (a table without the columns asked for
    // shadows the index's own on that connection).
    {
        std::lock_guard lock(engine->readerLock());
        engine->reader().execute("CREATE TEMP TABLE files(path TEXT)");
    }
    engine->updatePassages(settings);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 2);
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages (could not read the file index)");
}

TEST_F(PassageRunTest, DeletingThePassageIndexEmptiesItAndSaysSo) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 1);

    const int before = statusChanges;
    engine->clearPassages();
    finish(*engine);
    EXPECT_EQ(engine->passageStatus(), "Passage index deleted.");
    EXPECT_GT(statusChanges, before);
    EXPECT_EQ(storedDocuments(), 0);
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    for (const Suggestion& row : rows)
        EXPECT_EQ(row.id.rfind("passage-", 0), std::string::npos) << row.id;

    // The next run reads the document again.
    engine->updatePassages(settings);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 1);
}

TEST_F(PassageRunTest, APassageDatabaseThatCannotBeOpenedIsReportedAndSkipped) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    fs::create_directories(data.file(PassageStore::fileName)); // in the database's way
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    EXPECT_EQ(engine->passageStatus(), "Question search could not open its index.");
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    for (const Suggestion& row : rows)
        EXPECT_EQ(row.id.rfind("passage-", 0), std::string::npos) << row.id;
}

TEST_F(PassageRunTest, WithQuestionSearchOffNoPassageDatabaseIsMade) {
    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    settings.questionSearch = false;
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    EXPECT_TRUE(engine->cancelPassages().isSet());
    {
        std::lock_guard lock(engine->readerLock());
        EXPECT_EQ(engine->passageStoreForSearch(), nullptr);
    }
    EXPECT_FALSE(fileio::exists(data.file(PassageStore::fileName)));
    EXPECT_EQ(engine->passageStatus(), "");
}

// With question search off no passage run forgets documents: what leaves the index leaves the
// passage store all the same, a document deleted on disk as much as a folder no longer searched.
TEST_F(PassageRunTest, WithQuestionSearchOffWhatLeavesTheIndexLeavesThePassageStoreToo) {
    const std::string log = write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    const std::string tides = write("tides.md", "Spring tides flooded the harbour wall twice.");
    const std::string other = files.file("other");
    fs::create_directories(other);
    fileio::writeAtomically(other + "/harbour notes.txt", "The harbour master counted forty boats.");
    settings.roots = {docs, other};
    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 3);

    TarvelloSettings off = settings;
    off.questionSearch = false;
    engine->settingsChanged(settings, off);
    finish(*engine);
    ASSERT_EQ(storedDocuments(), 3) << "switching question search off keeps what it read";

    fs::remove(tides);
    engine->scan(off);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 2) << "the deleted document went with its row";

    TarvelloSettings narrower = off;
    narrower.roots = {docs};
    engine->settingsChanged(off, narrower);
    finish(*engine);
    EXPECT_EQ(storedDocuments(), 1) << "the folder no longer searched went with its rows";
    PassageStore store(data.file(PassageStore::fileName));
    EXPECT_TRUE(store.fileInfo(log).has_value());
}

TEST_F(PassageRunTest, AModelThatDoesNotLoadIsNoModel) {
    const ModelStore models(data.file(SearchEngine::modelsFolderName));
    const std::string payload = models.payload(ModelCatalog::modelID);
    fs::create_directories(payload);
    ModelStore::Installed record{std::string(ModelCatalog::modelID), "1", 100, 384, Date(kNow)};
    fileio::writeAtomically(models.folder(ModelCatalog::modelID) + "/installed.json", record.json());
    ASSERT_TRUE(models.installed(ModelCatalog::modelID));
    fileio::writeAtomically(payload + "/config.json", "not a configuration");
    auto engine = makePassageEngine(services());
    EXPECT_EQ(engine->modelEmbedder(), nullptr);
    EXPECT_EQ(engine->modelEmbedder(), nullptr);

    write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    engine->start(settings);
    finish(*engine);
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].title, "keeper log.txt") << "answered lexically";
}

// MARK: Passage vectors

// A small encoder: one dimension per word of a short vocabulary, so that questions and
// passages about the same thing point the same way.
class WordEncoder final : public BatchEmbedder {
  public:
    std::string identifier() const override { return SearchEngine::passageModelID; }
    std::int64_t dimension() const override { return 4; }
    std::optional<std::vector<float>> embed(std::string_view text) override {
        std::vector<float> vector(4, 0.05f);
        const std::string words(text);
        for (const auto& [word, slot] : std::vector<std::pair<const char*, int>>{
                 {"storm", 0}, {"keeper", 1}, {"tide", 2}, {"harbour", 3}})
            if (words.find(word) != std::string::npos) vector[static_cast<std::size_t>(slot)] += 1.0f;
        return vector;
    }
    std::vector<std::optional<std::vector<float>>>
    embedBatch(const std::vector<std::string>& texts) override {
        std::vector<std::optional<std::vector<float>>> out;
        for (const std::string& text : texts)
            out.push_back(embed(text));
        return out;
    }
};

class InstalledEncoder final : public ModelLoader {
  public:
    struct Model final : LoadedModel {
        std::string identifier() const override { return encoder.identifier(); }
        BatchEmbedder* embedder() override { return &encoder; }
        WordEncoder encoder;
    };
    std::shared_ptr<LoadedModel> modelEmbedder() override {
        ++uses;
        return installed ? model : nullptr;
    }
    void modelChanged() override { ++changes; }

    std::atomic<bool> installed{true};
    std::atomic<int> uses{0};
    std::atomic<int> changes{0};
    std::shared_ptr<Model> model = std::make_shared<Model>();
};

TEST_F(PassageRunTest, TheModelGivesPassagesVectorsAndItsRemovalDeletesThem) {
    const std::string log = write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");
    write("tides.md", "Spring tides flooded the harbour wall twice.");
    auto encoder = std::make_shared<InstalledEncoder>();
    EngineServices s = services();
    s.model = encoder;
    s.installedModel = [encoder]() -> std::optional<std::string> {
        if (!encoder->installed) return std::nullopt;
        return std::string("/models/encoder/model");
    };
    auto engine = makePassageEngine(std::move(s));
    engine->start(settings);
    finish(*engine);

    EXPECT_EQ(engine->passageStatus(), "2 documents, 2 passages, and matched with the model");
    {
        PassageStore store(data.file(PassageStore::fileName));
        EXPECT_EQ(store.vectorCount(SearchEngine::passageModelID), 2);
    }
    const int usesBefore = encoder->uses.load();
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "passage-" + log);
    EXPECT_GT(encoder->uses.load(), usesBefore) << "the question is matched with the model too";

    encoder->installed = false;
    engine->modelChanged(settings);
    finish(*engine);
    EXPECT_EQ(encoder->changes.load(), 1);
    {
        PassageStore store(data.file(PassageStore::fileName));
        EXPECT_EQ(store.vectorCount(SearchEngine::passageModelID), 0);
        EXPECT_EQ(store.count(), 2) << "the passages stay";
    }
    EXPECT_EQ(engine->passageStatus(), "2 documents and 2 passages");
}

TEST_F(PassageRunTest, TheInstalledModelIsLoadedForThePassageRunAndUnloadedWhenIdle) {
    const ModelStore models(data.file(SearchEngine::modelsFolderName));
    const std::string payload = models.payload(ModelCatalog::modelID);
    fs::create_directories(payload);
    TinyModel(TinyShape{}, "F32").writeTo(payload);
    ModelStore::Installed record{std::string(ModelCatalog::modelID), "1", 100, 32, Date(kNow)};
    fileio::writeAtomically(models.folder(ModelCatalog::modelID) + "/installed.json", record.json());
    const std::string log = write("keeper log.txt", "The lighthouse keeper recorded three storms in March.");

    auto engine = makePassageEngine(services());
    engine->start(settings);
    finish(*engine);
    EXPECT_EQ(engine->passageStatus(), "1 document, 1 passage, and matched with the model");
    {
        PassageStore store(data.file(PassageStore::fileName));
        EXPECT_EQ(store.vectorCount(SearchEngine::passageModelID), 1);
    }
    EXPECT_EQ(modelIdleUnload().delay, std::chrono::minutes(5));
    std::function<void()> unload = takeWork(modelIdleUnload());
    ASSERT_TRUE(unload);
    unload();

    // Unloaded, the model is loaded again for the question.
    std::vector<Suggestion> rows = ask(*engine, "how many storms did the keeper record?");
    const std::vector<std::string> answered = ids(rows);
    EXPECT_NE(std::find(answered.begin(), answered.end(), "passage-" + log), answered.end());
    EXPECT_TRUE(takeWork(modelIdleUnload())) << "the question's use schedules the next unload";
}

// MARK: The model on demand

std::function<void()> fire(ManualTimer::State& timer) {
    std::lock_guard lock(timer.mutex);
    std::function<void()> work = std::move(timer.work);
    timer.work = nullptr;
    return work;
}

class CountingLoad {
  public:
    struct Model : LoadedModel {
        std::string identifier() const override { return "test-model"; }
    };
    std::shared_ptr<LoadedModel> operator()(const std::string& folder) {
        ++state->loads;
        state->folders.push_back(folder);
        if (state->fail) throw std::runtime_error("bad weights");
        return std::make_shared<Model>();
    }
    struct State {
        int loads = 0;
        bool fail = false;
        std::vector<std::string> folders;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

TEST(OnDemandModelTest, LoadsOnFirstUseAndUnloadsAfterFiveIdleMinutes) {
    auto timer = std::make_shared<ManualTimer::State>();
    CountingLoad load;
    std::optional<std::string> installed = "/models/m/model";
    OnDemandModel model([&installed] { return installed; }, load, std::make_unique<ManualTimer>(timer));

    EXPECT_FALSE(model.isLoaded());
    std::shared_ptr<LoadedModel> first = model.modelEmbedder();
    ASSERT_TRUE(first);
    EXPECT_EQ(model.modelEmbedder(), first) << "kept while in use";
    EXPECT_EQ(load.state->loads, 1);
    EXPECT_EQ(load.state->folders, std::vector<std::string>{"/models/m/model"});
    EXPECT_EQ(timer->delay, std::chrono::minutes(5));
    EXPECT_EQ(timer->scheduled, 2) << "every use pushes the unload back";

    std::function<void()> idle = fire(*timer);
    ASSERT_TRUE(idle);
    idle();
    EXPECT_FALSE(model.isLoaded());
    ASSERT_TRUE(model.modelEmbedder());
    EXPECT_EQ(load.state->loads, 2);

    // An unload that fired for an earlier use leaves the model of a later use alone.
    std::function<void()> stale = fire(*timer);
    model.modelEmbedder();
    stale();
    EXPECT_TRUE(model.isLoaded());

    installed.reset();
    model.modelChanged();
    EXPECT_EQ(model.modelEmbedder(), nullptr) << "nothing installed";
    EXPECT_EQ(load.state->loads, 2);
}

TEST(OnDemandModelTest, AFailedLoadIsRememberedUntilTheModelChanges) {
    auto timer = std::make_shared<ManualTimer::State>();
    CountingLoad load;
    load.state->fail = true;
    OnDemandModel model([] { return std::optional<std::string>("/models/m/model"); }, load,
                        std::make_unique<ManualTimer>(timer));
    EXPECT_EQ(model.modelEmbedder(), nullptr);
    EXPECT_EQ(model.modelEmbedder(), nullptr);
    EXPECT_EQ(load.state->loads, 1) << "not reloaded on every question";

    load.state->fail = false;
    model.modelChanged();
    EXPECT_TRUE(model.modelEmbedder());
    EXPECT_EQ(load.state->loads, 2);
}

} // namespace
} // namespace tarvello::testing
