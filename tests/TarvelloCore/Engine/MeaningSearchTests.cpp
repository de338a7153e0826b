// Whole-file meaning search through the engine: vectors made while folders are walked,
// and files found by meaning when the file search finds too few.

#include "Engine/SearchEngine.h"
#include "Engine/StoredMeaningSearch.h"
#include "Meaning/NLSentenceEmbedder.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Meaning/ConceptEmbedder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// Runs a real engine over three small files and checks which of them get meaning vectors and which
// a query finds by meaning alone. SetUp writes the files before an engine exists, so the walk
// begun by start finds them. Tests then settle the engine before looking at its results.
// engineWithModel swaps the meaning opener for one built on the fixture's concept model, while the
// last test keeps the default opener and serves as the counterpart.
class MeaningSearchTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        docs = files.file("docs");
        fs::create_directories(docs);
        fileio::writeAtomically(docs + "/trip.txt", "We walked along the ocean shore and watched the waves for hours.");
        fileio::writeAtomically(docs + "/budget.txt", "Money for rent, groceries and the electricity bill this month.");
        // The content is a word the model knows, so a missing vector comes from the kind of file
        // and not from its words.
        fileio::writeAtomically(docs + "/photo.jpg", "ocean");
        settings.roots = {docs};
        settings.indexExternalDrives = false;
        settings.semanticSearch = true;
        settings.fallbackKeywords = {};
    }

    std::shared_ptr<SearchEngine> engineWithModel() {
        EngineServices s = services();
        // The lambda writes to the fixture through this, so the engine must not call it after the
        // test has ended.
        s.openMeaningSearch = [this](const std::string& path) -> std::shared_ptr<MeaningSearch> {
            opened = path;
            return std::make_shared<StoredMeaningSearch>(std::make_shared<NLSentenceEmbedder>(model), path);
        };
        return SearchEngine::create(ClipPolicy(), std::move(s));
    }

    std::vector<std::string> filePaths(const std::vector<Suggestion>& rows) {
        std::vector<std::string> out;
        for (const Suggestion& row : rows)
            if (const auto* file = std::get_if<Suggestion::File>(&row.payload)) out.push_back(file->record.path);
        return out;
    }

    // Words with the same number share a concept. "seaside" has 0 like "ocean" in trip.txt, and
    // "expenses" has 1 like "rent" in budget.txt, yet neither query word occurs in a file.
    std::shared_ptr<ConceptModel> model = std::make_shared<ConceptModel>(
        std::map<std::string, int>{{"ocean", 0}, {"sea", 0}, {"waves", 0}, {"shore", 0}, {"seaside", 0},
                                   {"money", 1}, {"rent", 1}, {"bill", 1}, {"expenses", 1}},
        4);
    std::string docs;
    std::string opened;
    TarvelloSettings settings;
};

TEST_F(MeaningSearchTest, WalkedFilesGetVectorsAndAreFoundByMeaning) {
    auto engine = engineWithModel();
    engine->start(settings);
    settle(*engine);
    ASSERT_EQ(opened, data.file("semantic.db"));
    auto meaning = engine->meaningSearch();
    ASSERT_TRUE(meaning);
    EXPECT_TRUE(meaning->has(docs + "/trip.txt"));
    EXPECT_TRUE(meaning->has(docs + "/budget.txt"));
    EXPECT_FALSE(meaning->has(docs + "/photo.jpg")) << "pictures get no vector";

    // No file holds the word "seaside": only meaning finds the trip notes.
    const auto found = filePaths(engine->prepareSearch("seaside", settings, std::nullopt)());
    EXPECT_EQ(found, std::vector<std::string>{docs + "/trip.txt"});
    EXPECT_EQ(filePaths(engine->prepareSearch("expenses", settings, std::nullopt)()),
              std::vector<std::string>{docs + "/budget.txt"});
}

TEST_F(MeaningSearchTest, FilesChangedInPowerSaverModeGetNoVector) {
    realWatcher = true;
    auto engine = engineWithModel();
    engine->start(settings);
    settle(*engine);
    ASSERT_TRUE(engine->meaningSearch());

    // Set only after the first walk has settled, so trip.txt got its vector in normal mode and
    // later.txt alone arrives in low power mode.
    energy->set(EnergyState{.lowPowerMode = true});
    fileio::writeAtomically(docs + "/later.txt", "A long letter about the sea, the waves and the shore at night.");
    bool indexed = false;
    // The watcher reports in its own time, so this polls: up to 400 looks, 25 ms apart, about ten
    // seconds plus settling.
    for (int i = 0; i < 400 && !indexed; ++i) {
        settle(*engine);
        std::lock_guard lock(engine->readerLock());
        indexed = engine->reader().contains(docs + "/later.txt");
        if (!indexed) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Without this, the missing vector below would prove nothing, as a file never indexed has none
    // either.
    ASSERT_TRUE(indexed);
    EXPECT_FALSE(engine->meaningSearch()->has(docs + "/later.txt"));
    EXPECT_TRUE(engine->meaningSearch()->has(docs + "/trip.txt"));
}

TEST_F(MeaningSearchTest, WithoutASystemSentenceModelMeaningSearchStaysClosed) {
    auto engine = makeEngine(); // the system's opener
    engine->start(settings);
    settle(*engine);
    EXPECT_FALSE(engine->meaningSearch());
    EXPECT_FALSE(fs::exists(data.file("semantic.db")));
    // The same query finds trip.txt in the first test, so that hit depends on the meaning search.
    EXPECT_TRUE(filePaths(engine->prepareSearch("seaside", settings, std::nullopt)()).empty());
}

} // namespace
} // namespace tarvello::testing
