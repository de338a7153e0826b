/*
 * Exercises the pass that gives stored passages their vectors, using a store filled with five
 * passages and an embedder whose replies each test scripts. Every run goes through the store's
 * pending passages batch by batch, putting the stop and energy questions first, and returns how
 * many were embedded, how many remain and why it ended early. The tests compare that result with
 * the batches the embedder saw and the vectors the store then holds. Several tests run the pass
 * repeatedly on the same store, so pending work, recorded batches and question counters carry over
 * from one run to the next.
 */
#include "Passages/PassageEmbedPass.h"

#include "Localization/Localization.h"
#include "Passages/PassageStore.h"
#include "TarvelloCore/Passages/TableEmbedder.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::TableEmbedder;
using Result = PassageEmbedPass::Result;

const std::string model = "model-a";

class PassageEmbedPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reasons and progress lines are compared with English literals below, so the language has
        // to be fixed first.
        l10n::setLanguage("en");
        addPassages(5);
        embedder.otherTexts = [](std::string_view text) {
            return std::optional<std::vector<float>>({static_cast<float>(text.size()), 1, 0});
        };
    }

    void addPassages(int count) {
        std::vector<PassageChunk> chunks;
        for (int i = 0; i < count; ++i) {
            PassageChunk chunk;
            chunk.seq = i;
            chunk.text = "passage number " + std::to_string(i);
            chunk.snippet = chunk.text;
            chunks.push_back(chunk);
        }
        // The counter gives each call its own path, so a further call adds a document instead of
        // replacing the previous one.
        ASSERT_TRUE(store.upsert("/docs/" + std::to_string(documents++) + ".txt", Date(1), 1, chunks, false));
    }

    // Both counters belong to the fixture and go on counting across runs; a test that scripts
    // answers for a second run sets them back to 0 first.
    Result run(int batchSize = 2) {
        return PassageEmbedPass::run(
            store, embedder, batchSize,
            [this] {
                ++stopAsked;
                return stopAfter >= 0 && stopAsked > stopAfter;
            },
            [this] {
                ++energyAsked;
                // The counter is already raised here, so question 1 reads verdicts[0]; with two
                // verdicts, question 3 and later get Run.
                return verdicts.empty() || energyAsked > static_cast<int>(verdicts.size())
                           ? EnergyPolicy::Verdict(EnergyPolicy::Run{})
                           : verdicts[static_cast<std::size_t>(energyAsked - 1)];
            },
            [this](const std::string& text) { progress.push_back(text); });
    }

    PassageStore store{std::nullopt};
    TableEmbedder embedder{model, 3};
    int documents = 0;
    int stopAfter = -1; // the stop test answers true from its (stopAfter + 1)th question
    int stopAsked = 0;
    std::vector<EnergyPolicy::Verdict> verdicts; // answers of the energy source, then Run
    int energyAsked = 0;
    std::vector<std::string> progress;
};

TEST_F(PassageEmbedPassTest, EmbedsEveryPassageInBatchesAndReportsProgress) {
    EXPECT_EQ(run(), (Result{5, 0, std::nullopt}));
    // Five passages in batches of two leave a last batch of one.
    EXPECT_EQ(embedder.batches, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(progress, (std::vector<std::string>{"Embedded 2 of 5 passages", "Embedded 4 of 5 passages",
                                                  "Embedded 5 of 5 passages"}));
    EXPECT_EQ(energyAsked, 4) << "before every batch and once more to find nothing left";
    EXPECT_EQ(store.vectorCount(model), 5);
    const auto index = store.denseSnapshot(model);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->dimension(), 3);

    // Nothing left: no batch, no progress, no stop reason.
    progress.clear();
    EXPECT_EQ(run(), (Result{0, 0, std::nullopt}));
    EXPECT_TRUE(progress.empty());
}

TEST_F(PassageEmbedPassTest, MissingVectorsBecomePlaceholdersSoThePassEnds) {
    // Nothing at all for one batch, fewer vectors than texts or an absent one for the others.
    int batch = 0;
    // The first batch of three gets an empty reply, the second of two gets an absent vector and a
    // real one: 3 + 1 placeholders and 1 vector.
    embedder.batchReply = [&](const std::vector<std::string>& texts) {
        std::vector<std::optional<std::vector<float>>> out;
        if (batch++ == 0) return out;
        out.push_back(std::nullopt);
        if (texts.size() > 1) out.push_back(std::vector<float>{1, 2, 3});
        return out;
    };
    // Placeholders count as embedded; passages left without a row would still be pending.
    EXPECT_EQ(run(3), (Result{5, 0, std::nullopt}));
    EXPECT_EQ(embedder.batches, (std::vector<std::size_t>{3, 2}));
    // A placeholder is recognised by scale 0 and one zero byte for each of the three dimensions.
    EXPECT_EQ(store.scalarInt("SELECT COUNT(*) FROM vec WHERE scale = 0 AND v = zeroblob(3)"), 4);
    EXPECT_EQ(store.scalarInt("SELECT COUNT(*) FROM vec WHERE scale > 0"), 1);
}

TEST_F(PassageEmbedPassTest, StopsOnRequestAndResumesWhereItEnded) {
    stopAfter = 0;
    EXPECT_EQ(run(), (Result{0, 5, l10n::tr("stopped")}));
    EXPECT_TRUE(embedder.batches.empty());
    // The stop question comes before the energy question, so a stopped run never reaches the
    // latter.
    EXPECT_EQ(energyAsked, 0);

    stopAsked = 0;
    stopAfter = 1; // true after the first batch
    EXPECT_EQ(run(), (Result{2, 3, "stopped"}));
    stopAfter = -1;
    EXPECT_EQ(run(), (Result{3, 0, std::nullopt}));
    // The stopped first run added no batch; the second contributed 2 and the third 2 and 1.
    EXPECT_EQ(embedder.batches, (std::vector<std::size_t>{2, 2, 1}));

    // A stop with nothing left to do is no early end.
    stopAsked = 0;
    stopAfter = 0;
    EXPECT_EQ(run(), (Result{0, 0, std::nullopt}));
}

TEST_F(PassageEmbedPassTest, EndsForEnergyBeforeABatchAndResumesLater) {
    verdicts = {EnergyPolicy::Pause{"Paused on low battery"}};
    EXPECT_EQ(run(), (Result{0, 5, "Paused on low battery"}));
    EXPECT_EQ(store.vectorCount(model), 0);

    energyAsked = 0;
    // AppsOnly ends the pass just as Pause does, here after one batch of two.
    verdicts = {EnergyPolicy::Run{}, EnergyPolicy::AppsOnly{"Only applications while hot"}};
    EXPECT_EQ(run(), (Result{2, 3, "Only applications while hot"}));
    verdicts.clear();
    EXPECT_EQ(run(), (Result{3, 0, std::nullopt}));

    // Energy that forbids work when there is none left is no early end either.
    energyAsked = 0;
    verdicts = {EnergyPolicy::Pause{"Paused"}};
    EXPECT_EQ(run(), (Result{0, 0, std::nullopt}));
}

TEST_F(PassageEmbedPassTest, BatchSizeBelowOneEmbedsOneAtATime) {
    for (int size : {0, -3}) {
        store.clearVectors();
        embedder.batches.clear();
        // Sizes 0 and -3 both act as 1. Clearing the vectors makes all five passages pending again
        // for the second size.
        EXPECT_EQ(run(size), (Result{5, 0, std::nullopt}));
        // Parentheses matter: this is five ones, whereas braces would make the two elements 5 and
        // 1.
        EXPECT_EQ(embedder.batches, std::vector<std::size_t>(5, 1));
    }
}

TEST_F(PassageEmbedPassTest, AFailedStoreEndsThePassWithItsReason) {
    // The first batch stores chunks 1 and 2; the second starts with chunk 3 and is refused, which
    // leaves three passages over.
    store.run("CREATE TRIGGER refuse BEFORE INSERT ON vec WHEN new.chunk_id > 2 BEGIN SELECT RAISE(ABORT, "
              "'x'); END");
    EXPECT_EQ(run(), (Result{2, 3, l10n::tr("could not store vectors")}));
    EXPECT_EQ(store.vectorCount(model), 2);
}

TEST_F(PassageEmbedPassTest, AfterClearingEveryPassageIsEmbeddedAgain) {
    EXPECT_EQ(run(), (Result{5, 0, std::nullopt}));
    store.clearVectors();
    EXPECT_EQ(store.vectorCount(model), 0);
    EXPECT_EQ(run(), (Result{5, 0, std::nullopt}));
    // Another model's vectors count as none for this one and are replaced.
    TableEmbedder other("model-b", 2);
    other.otherTexts = [](std::string_view) { return std::optional<std::vector<float>>({1, 1}); };
    const auto result = PassageEmbedPass::run(
        store, other, 32, [] { return false; }, [] { return EnergyPolicy::Verdict(EnergyPolicy::Run{}); },
        {});
    EXPECT_EQ(result, (Result{5, 0, std::nullopt}));
    // A passage holds one vector, not one per model, so embedding with the second model leaves
    // none of the first.
    EXPECT_EQ(store.vectorCount(model), 0);
}

TEST_F(PassageEmbedPassTest, VectorsOfAnotherLengthAreKeptButLeftOutOfTheSnapshot) {
    embedder.otherTexts = [](std::string_view text) {
        // Only "passage number 4" ends in 4, so one vector has four components and the other four
        // have three.
        const bool longer = text.back() == '4';
        return std::optional<std::vector<float>>(longer ? std::vector<float>{1, 1, 1, 1}
                                                        : std::vector<float>{1, 0, 0});
    };
    EXPECT_EQ(run(), (Result{5, 0, std::nullopt}));
    EXPECT_EQ(store.vectorCount(model), 5);
    const auto index = store.denseSnapshot(model);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->count(), 4);
    EXPECT_EQ(index->dimension(), 3);
}

} // namespace
} // namespace tarvello
