/*
 * Checks the search that merges a word-based ranking with a ranking by vector similarity, mostly
 * on a tiny store with hand-placed vectors. Each passage earns 1 / (60 + rank) from each ranking
 * it appears in, with ranks counted from 0, and passages are then gathered by file. The fixture
 * stores documents first and their vectors second, since vectors are attached to the identifiers
 * the store has assigned. Stored vectors count only when the embedder has the same model name and
 * vector length; otherwise the word-based answer stands alone. The last test replaces the table of
 * vectors with a small real encoder.
 */
#include "Model/ModernBertEmbedder.h"
#include "Passages/PassageChunker.h"
#include "Passages/PassageEmbedPass.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/TinyModel.h"
#include "TarvelloCore/Passages/TableEmbedder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvello {
namespace {

using testing::TableEmbedder;
using Vector = std::vector<float>;

// The fixture stores its vectors under this name and its embedder carries the same one; a
// different name would leave the vector ranking with nothing to read.
const std::string model = "model-a";
const NoWordNeighbours noModel;

// Knows one neighbour for one exact word and none for others, so a test can tell precisely which
// expansion word the search may add.
class OneNeighbour final : public WordNeighbours {
  public:
    OneNeighbour(std::string word, std::string neighbour)
        : word_(std::move(word)), neighbour_(std::move(neighbour)) {}
    bool isAvailable() const override { return true; }
    std::vector<Neighbour> neighbours(std::string_view word, int) const override {
        if (word == word_) return {{neighbour_, 0.1}};
        return {};
    }

  private:
    std::string word_, neighbour_;
};

// A unit vector at cosine c from the question's direction (1, 0, 0, 0).
Vector atCosine(float c) {
    // The result has length 1, so its dot product with (1, 0, 0, 0) is c itself: 0.9 gives about
    // (0.9, 0.436, 0, 0). c must lie within -1 and 1, or the square root is not a number.
    return {c, std::sqrt(1 - c * c), 0, 0};
}

// A few documents of one passage each. The question's words are found lexically in the
// school trip notes; by meaning it is about the expense rules, which share one word.
class HybridPassageSearch : public ::testing::Test {
  protected:
    // Against the question's direction the cosines are 0.9 for expenses, 0 for garden and car, and
    // -1 for school. The vector order is therefore expenses, garden, car, school, with the tie
    // going to the smaller identifier, which is the document added earlier.
    void SetUp() override {
        add("/docs/expenses.txt",
            "Travel expenses are paid back by finance within thirty days when you submit "
            "costs with receipts.",
            atCosine(0.9f));
        add("/docs/school.txt", "The school trip costs were discussed; the trip costs are high for a trip.",
            Vector{-1, 0, 0, 0});
        add("/docs/garden.txt", "Plant the tomatoes after the last frost and water the basil daily.",
            Vector{0, 1, 0, 0});
        add("/docs/car.txt", "Car insurance renewal: the premium is due in March.", Vector{0, 0, 0, 1});
        // Questions are not listed in advance: whatever text is asked gets the same direction, so
        // only the stored vectors decide the vector ranking.
        embedder.otherTexts = [](std::string_view) { return std::optional<Vector>(Vector{1, 0, 0, 0}); };
    }

    // Stores the document, and its vector when there is one.
    void add(const std::string& path, const std::string& text, std::optional<Vector> vector) {
        const ChunkedText chunks = PassageChunker::chunk(text, true);
        ASSERT_TRUE(store.upsert(path, Date(1), 1, chunks.chunks, chunks.truncated));
        std::vector<PassageStore::ChunkVector> vectors;
        // The store assigns passage identifiers during upsert, so they are read back by path
        // before the vectors can be attached. Without a vector the list stays empty and the
        // document can be found by its words alone.
        store.rows("SELECT c.id FROM chunk c JOIN file f ON f.id = c.file_id WHERE f.path = ?", {path},
                   [&](const PassageStore::Row& row) {
                       if (vector) vectors.push_back({row.integer(0), *vector});
                   });
        store.storeVectors(model, vectors);
    }

    PassageSearch::Result hybrid(std::string_view text, int limit = 4,
                                 const WordNeighbours& neighbours = noModel) {
        // The flag is on only when a caller passes neighbours other than noModel. The comparison
        // is by address, so a second NoWordNeighbours object would also switch it on.
        return PassageSearch::searchHybrid(store, text, embedder, limit, !(&neighbours == &noModel),
                                           PassageSearch::denseWeakCosine, PassageSearch::denseSureCosine,
                                           neighbours);
    }

    static std::vector<std::string> paths(const PassageSearch::Result& result) {
        std::vector<std::string> out;
        for (const auto& hit : result.hits)
            out.push_back(hit.path);
        return out;
    }

    PassageStore store{std::nullopt};
    TableEmbedder embedder{model, 4};
};

const char* const question = "how are trip costs reimbursed?";

TEST_F(HybridPassageSearch, AMeaningfullyClosePassageOutranksTheLexicallyStrongerOne) {
    // Establishes the premise: by words alone the school notes win, so a different first place
    // below must come from the vectors.
    const auto lexical = PassageSearch::search(store, question, 4, false, noModel);
    ASSERT_FALSE(lexical.hits.empty());
    EXPECT_EQ(lexical.hits[0].path, "/docs/school.txt");

    const auto result = hybrid(question);
    // Expenses scores 1/60 + 1/61, about 0.0331, and school 1/63 + 1/60, about 0.0325. Garden
    // (1/61) and car (1/62) appear only in the vector ranking and follow.
    ASSERT_EQ(paths(result), (std::vector<std::string>{"/docs/expenses.txt", "/docs/school.txt",
                                                       "/docs/garden.txt", "/docs/car.txt"}));
    EXPECT_FALSE(result.weak) << "a top passage covers half the terms and the best cosine is 0.9";
    // Dense rank 0 and lexical rank 1.
    EXPECT_DOUBLE_EQ(result.hits[0].score, 1.0 / 60 + 1.0 / 61);
    EXPECT_FALSE(result.hits[0].fromExpansion);
    EXPECT_FALSE(result.hits[2].fromExpansion) << "reached by its vector";
    EXPECT_NE(result.hits[0].passage.find("costs"), std::string::npos);
    EXPECT_FALSE(result.hits[0].highlights.empty());
    EXPECT_EQ(embedder.asked, (std::vector<std::string>{question}));
}

TEST_F(HybridPassageSearch, LeadingQuestionMarksAreNotEmbeddedButTheTermsUseTheTextAsTyped) {
    const auto result = hybrid("??  what does the trip cost  ");
    ASSERT_EQ(embedder.asked.size(), 1u);
    // Both question marks and the trailing spaces are gone, while the spaces after the marks
    // remain.
    EXPECT_EQ(embedder.asked[0], "  what does the trip cost");
    EXPECT_FALSE(result.hits.empty());
}

TEST_F(HybridPassageSearch, FallsBackToTheLexicalAnswerWhenTheDenseSideCannotTakePart) {
    const auto lexical = PassageSearch::search(store, question, 4, false, noModel);
    // Three ways to have no usable vector ranking: a model name with no stored vectors, a query of
    // length 3 against stored vectors of length 4, and an embedder given no vector for the
    // question.
    TableEmbedder otherModel("model-b", 4);
    otherModel.otherTexts = [](std::string_view) { return std::optional<Vector>(Vector{1, 0, 0, 0}); };
    TableEmbedder otherLength(model, 3);
    otherLength.otherTexts = [](std::string_view) { return std::optional<Vector>(Vector{1, 0, 0}); };
    TableEmbedder silent(model, 4);
    for (Embedder* e : std::initializer_list<Embedder*>{&otherModel, &otherLength, &silent}) {
        const auto result = PassageSearch::searchHybrid(store, question, *e, 4, false, 0.8f, 0.82f, noModel);
        // The whole result is compared, so scores, the weak flag and highlights must match the
        // word-based search as well as the paths.
        EXPECT_EQ(result, lexical);
    }
}

TEST_F(HybridPassageSearch, LimitBelowOneAsksNothing) {
    for (int limit : {0, -2}) {
        const auto result = hybrid(question, limit);
        EXPECT_TRUE(result.hits.empty());
        EXPECT_TRUE(result.weak);
        EXPECT_TRUE(result.expansionWords.empty());
    }
    // Checked after both limits: the search returns before it spends any work on embedding the
    // question.
    EXPECT_TRUE(embedder.asked.empty());
}

TEST_F(HybridPassageSearch, WeakNeedsTheLowerCosineWithACoveringPassageAndTheHigherWithout) {
    struct Case {
        const char* text;
        float cosine;
        bool weak;
    };
    // The cosines bracket two thresholds, 0.80 and 0.82. When a passage covers enough of the terms
    // the lower one is enough, so 0.81 is not weak and 0.79 is. Without such a passage 0.81 is
    // still weak and 0.83 is not.
    const std::vector<Case> cases{
        {question, 0.81f, false}, // the school notes cover trip and costs
        {question, 0.79f, true},
        {"how is a refund approved", 0.81f, true}, // nothing covers the terms
        {"how is a refund approved", 0.83f, false},
        {"what is it?", 0.81f, true}, // no content words at all
        {"what is it?", 0.83f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.cosine));
        store.clearVectors(); // start from a fresh snapshot for each case
        store.rows("SELECT c.id, f.path FROM chunk c JOIN file f ON f.id = c.file_id", {},
                   [&](const PassageStore::Row& row) {
                       // Only the expenses vector changes between cases. The others stay at cosine
                       // 0 or -1, so the best cosine is always the one named in the case.
                       const std::string path = row.text(1);
                       const Vector v = path == "/docs/expenses.txt" ? atCosine(c.cosine)
                                        : path == "/docs/school.txt" ? Vector{-1, 0, 0, 0}
                                        : path == "/docs/garden.txt" ? Vector{0, 1, 0, 0}
                                                                     : Vector{0, 0, 0, 1};
                       store.storeVectors(model, {{row.integer(0), v}});
                   });
        const auto result = hybrid(c.text);
        EXPECT_EQ(result.weak, c.weak);
        ASSERT_FALSE(result.hits.empty());
        // A weak result still lists its hits, nearest first; the flag does not empty the list.
        EXPECT_EQ(result.hits[0].path, "/docs/expenses.txt");
    }
}

TEST_F(HybridPassageSearch, AQuestionWithoutContentWordsGetsTheDenseNeighboursByFile) {
    const auto result = hybrid("what is it?", 2);
    // Garden and car tie at cosine 0, and garden has the smaller identifier, so it takes the
    // second of the two places.
    EXPECT_EQ(paths(result), (std::vector<std::string>{"/docs/expenses.txt", "/docs/garden.txt"}));
    EXPECT_FALSE(result.weak) << "0.9 reaches both thresholds";
    for (const auto& hit : result.hits)
        EXPECT_FALSE(hit.fromExpansion);
}

TEST_F(HybridPassageSearch, AFilesSecondPassageAddsATenthOfItsScore) {
    PassageStore two{std::nullopt};
    std::vector<PassageChunk> chunks(2);
    for (int i = 0; i < 2; ++i) {
        chunks[i].seq = i;
        chunks[i].text = i == 0 ? "first part of the notes" : "second part of the notes";
        chunks[i].snippet = chunks[i].text;
        // Distinct offsets, 0 and 30, let the test see which passage of the file was chosen to
        // represent it.
        chunks[i].start = i * 30;
        chunks[i].end = i * 30 + 20;
    }
    // The order of these two calls matters: /b.txt receives passages 1 and 2 and /a.txt passage 3,
    // and the vectors below are attached by those numbers.
    ASSERT_TRUE(two.upsert("/b.txt", Date(1), 1, chunks, false));
    ASSERT_TRUE(two.upsert("/a.txt", Date(1), 1, {chunks[0]}, false));
    // Passage 2 (second part) is nearest, then passage 1; /a.txt's only passage is last.
    two.storeVectors(model, {{1, atCosine(0.5f)}, {2, atCosine(0.95f)}, {3, atCosine(0.1f)}});
    const auto result =
        PassageSearch::searchHybrid(two, "what is it?", embedder, 4, false, 0.8f, 0.82f, noModel);
    ASSERT_EQ(result.hits.size(), 2u);
    EXPECT_EQ(result.hits[0].path, "/b.txt");
    // Passage 2 has rank 0 and gives 1/60; passage 1 has rank 1 and adds a tenth of 1/61. The file
    // is shown by its best passage, the one starting at 30, not by its first.
    EXPECT_DOUBLE_EQ(result.hits[0].score, 1.0 / 60 + 0.1 / 61);
    EXPECT_EQ(result.hits[0].chunkStart, 30);
    EXPECT_EQ(result.hits[0].passage, "second part of the notes");
    // Ranks count passages, not files: /a.txt is the second file but its passage is third, at rank
    // 2, hence 1/62.
    EXPECT_DOUBLE_EQ(result.hits[1].score, 1.0 / 62);
}

TEST_F(HybridPassageSearch, APassageReachedOnlyThroughExpansionIsMarked) {
    // No vector: the refund note can only be found through the expansion word.
    add("/docs/refund.txt", "The refund arrives in June.", std::nullopt);
    // "reimbursed" is in the question but in none of the documents, so the added word "refund" is
    // what leads to the new note.
    const OneNeighbour neighbours("reimbursed", "refund");
    const auto result = hybrid(question, 5, neighbours);
    EXPECT_EQ(result.expansionWords, (std::vector<std::string>{"refund"}));
    bool sawRefund = false;
    for (const auto& hit : result.hits) {
        SCOPED_TRACE(hit.path);
        sawRefund = sawRefund || hit.path == "/docs/refund.txt";
        // The limit of 5 leaves room for all five documents. The other four have vectors, so none
        // of them may carry the mark.
        EXPECT_EQ(hit.fromExpansion, hit.path == "/docs/refund.txt");
    }
    // Without this check the loop would also pass if the refund note were absent from the hits.
    EXPECT_TRUE(sawRefund);
}

// The small random-weight encoder end to end: the pass embeds the passages, and a
// question that repeats one of them word for word finds it by its vector.
TEST(HybridPassageSearchWithEncoder, TheTinyEncoderEmbedsAndFindsAPassage) {
    // The folder is declared before the encoder that loads from it, so it is destroyed after the
    // encoder.
    testing::TempFolder folder;
    const testing::TinyModel tiny(testing::TinyShape{}, "F32");
    tiny.writeTo(folder.path());
    ModernBertEmbedder encoder(folder.path(), 64);

    PassageStore store{std::nullopt};
    const std::vector<std::pair<std::string, std::string>> documents{
        {"/docs/hello.txt", "hello world, the barn is on the hill"},
        {"/docs/corn.txt", "the corn in the bin is for the cows"},
        {"/docs/sea.txt", "a boat on the sea at dawn"},
    };
    for (const auto& [path, text] : documents) {
        const ChunkedText chunks = PassageChunker::chunk(text, true);
        ASSERT_TRUE(store.upsert(path, Date(1), 1, chunks.chunks, chunks.truncated));
    }
    // The first callback always returns false and the second always returns Run, so the pass is
    // never held back and one call handles all three passages.
    const auto pass = PassageEmbedPass::run(
        store, encoder, PassageEmbedPass::defaultBatchSize, [] { return false; },
        [] { return EnergyPolicy::Verdict(EnergyPolicy::Run{}); }, {});
    EXPECT_EQ(pass, (PassageEmbedPass::Result{3, 0, std::nullopt}));
    // Looked up by the encoder's own identifier, which shows that the pass stored its vectors
    // under the name the search will use.
    const auto snapshot = store.denseSnapshot(encoder.identifier());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->dimension(), encoder.dimension());

    const auto result =
        PassageSearch::searchHybrid(store, "a boat on the sea at dawn", encoder, 4, false,
                                    PassageSearch::denseWeakCosine, PassageSearch::denseSureCosine, noModel);
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(result.hits[0].path, "/docs/sea.txt");
    EXPECT_FALSE(result.weak) << "its own vector is at cosine 1, up to the 8-bit rounding";
}

} // namespace
} // namespace tarvello
