// The passage store's vectors and its snapshot cache.
#include "Passages/PassageStore.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvello {
namespace {

using testing::TempTree;
using Clock = std::chrono::steady_clock;

const std::string model = "model-a";

// Builds a passage whose fields follow from seq and text: seq 2 with a 5-byte text spans 200 to
// 205. The text is moved last because the end and the snippet are still taken from it.
PassageChunk passage(std::int64_t seq, std::string text) {
    PassageChunk chunk;
    chunk.seq = seq;
    chunk.start = seq * 100;
    chunk.end = chunk.start + static_cast<std::int64_t>(text.size());
    chunk.snippet = text.substr(0, 10);
    chunk.text = std::move(text);
    return chunk;
}

// Stores a document of `count` passages and returns their identifiers.
std::vector<std::int64_t> addDocument(PassageStore& store, const std::string& path, int count,
                                      double mtime = 1) {
    // Sequence numbers run from 0 and the query orders by them, so ids[i] belongs to passage i.
    // The upsert is expected to write, so a caller must pass a document that is not already
    // current in the store.
    std::vector<PassageChunk> chunks;
    for (int i = 0; i < count; ++i)
        chunks.push_back(passage(i, path + " passage " + std::to_string(i)));
    EXPECT_TRUE(store.upsert(path, Date(mtime), 1, chunks, false));
    std::vector<std::int64_t> ids;
    store.rows("SELECT c.id FROM chunk c JOIN file f ON f.id = c.file_id WHERE f.path = ? ORDER BY c.seq",
               {path}, [&](const PassageStore::Row& row) { ids.push_back(row.integer(0)); });
    return ids;
}

// The stored vector of the snapshot's row for `id`, as floats.
std::vector<float> rowOf(const DenseIndex& index, std::int64_t id) {
    const auto& ids = index.ids();
    // The matrix is stored row by row, so row `at` begins at at * d. Multiplying by that row's
    // scale turns the stored integers back into floats. An identifier that is not in the snapshot
    // gives an empty vector, which no expected row equals.
    const auto at = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    if (at == ids.size()) return {};
    std::vector<float> out;
    const auto d = static_cast<std::size_t>(index.dimension());
    for (std::size_t i = 0; i < d; ++i)
        out.push_back(index.matrix()[at * d + i] * index.scales()[at]);
    return out;
}

class PassageVectors : public ::testing::Test {
  protected:
    // The order of these members matters: the path needs the tree and the store needs the path.
    // Destruction runs the other way, so the store is gone before the tree that holds its file.
    TempTree tree;
    std::string path = tree.path(PassageStore::fileName);
    PassageStore store{path};
};

TEST_F(PassageVectors, PassagesWithoutVectorsAreListedByIdentifierPerModel) {
    const auto ids = addDocument(store, "/docs/a.txt", 4);
    store.storeVectors(model, {{ids[1], {1, 0}}});
    store.storeVectors("model-b", {{ids[2], {0, 1}}});
    const auto pending = store.chunksWithoutVectors(model, 10);
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0], (PassageStore::PendingChunk{ids[0], "/docs/a.txt passage 0"}));
    EXPECT_EQ(pending[1].id, ids[2]) << "a vector of another model counts as none";
    EXPECT_EQ(pending[2].id, ids[3]);
    EXPECT_EQ(store.chunksWithoutVectors(model, 1).size(), 1u);
    EXPECT_TRUE(store.chunksWithoutVectors(model, 0).empty());
    // SQLite reads a negative LIMIT as no limit at all, so a negative count has to be caught
    // before it could return everything.
    EXPECT_TRUE(store.chunksWithoutVectors(model, -5).empty());
    EXPECT_EQ(store.vectorCount(model), 1);
    EXPECT_EQ(store.vectorCount("model-b"), 1);
    EXPECT_EQ(store.vectorCount("model-c"), 0);
}

TEST_F(PassageVectors, AVectorReplacesTheEarlierOneOfAnyModelAndADeletedPassageGetsNone) {
    const auto ids = addDocument(store, "/docs/a.txt", 2);
    store.storeVectors("model-b", {{ids[0], {3, 4}}});
    // The second entry names a passage that does not exist. It is skipped without an error, and
    // the valid entry in the same batch is still stored.
    store.storeVectors(model, {{ids[0], {1, 2}}, {ids[1] + 100, {5, 5}}});
    EXPECT_EQ(store.vectorCount("model-b"), 0);
    EXPECT_EQ(store.vectorCount(model), 1);
    // Counts across models, which shows that a passage has one vector row and not one per model.
    // It also guarantees that the callback below runs, since its checks would be passed over if no
    // row came back.
    EXPECT_EQ(store.scalarInt("SELECT COUNT(*) FROM vec"), 1);
    store.rows("SELECT scale, length(v) FROM vec", {}, [](const PassageStore::Row& row) {
        // The scale is the largest magnitude divided by 127, here 2 / 127, computed as a float and
        // widened to double for the column. Each component then takes one byte, so two components
        // give length 2.
        EXPECT_EQ(row.real(0), static_cast<double>(2.0f / 127.0f));
        EXPECT_EQ(row.integer(1), 2);
    });
}

TEST_F(PassageVectors, AFailedBatchLeavesNoneOfItsVectors) {
    const auto ids = addDocument(store, "/docs/a.txt", 3);
    store.run("CREATE TRIGGER refuse BEFORE INSERT ON vec WHEN new.chunk_id = " + std::to_string(ids[2]) +
              " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Only the third vector is refused; a count of 0 afterwards shows that the whole batch is one
    // transaction.
    EXPECT_THROW(store.storeVectors(model, {{ids[0], {1}}, {ids[1], {1}}, {ids[2], {1}}}), PassageError);
    EXPECT_EQ(store.vectorCount(model), 0);
}

TEST_F(PassageVectors, AllZeroVectorCountsAsEmbeddedAndClearingDropsEveryModel) {
    const auto ids = addDocument(store, "/docs/a.txt", 3);
    store.storeVectors(model, {{ids[0], {0, 0, 0}}, {ids[1], {1, 1, 1}}});
    store.storeVectors("model-b", {{ids[2], {1, 1, 1}}});
    // Only ids[2] is still pending, since its vector is of the other model. If the zero vector did
    // not count, its passage would be offered for embedding again on each pass.
    EXPECT_EQ(store.chunksWithoutVectors(model, 10).size(), 1u);
    store.rows("SELECT scale, hex(v) FROM vec WHERE chunk_id = ?", {ids[0]},
               [](const PassageStore::Row& row) {
                   EXPECT_EQ(row.real(0), 0.0);
                   EXPECT_EQ(row.text(1), "000000");
               });
    // Takes a snapshot first, so that the last check also proves that clearing drops one already
    // in the cache.
    ASSERT_TRUE(store.denseSnapshot(model));
    store.clearVectors();
    EXPECT_EQ(store.vectorCount(model), 0);
    EXPECT_EQ(store.vectorCount("model-b"), 0);
    EXPECT_EQ(store.chunksWithoutVectors(model, 10).size(), 3u);
    EXPECT_FALSE(store.denseSnapshot(model));
}

TEST_F(PassageVectors, SnapshotHoldsTheModelsRowsOfTheFirstLength) {
    const auto ids = addDocument(store, "/docs/a.txt", 5);
    // The empty vector cannot set the dimension, so ids[1] sets it to 3. The two-component vector
    // of ids[2] is then left out, while the zero vector of ids[3] has the right length and stays.
    // A peak of 127 gives a scale of 1, so the values come back exactly.
    store.storeVectors(model, {{ids[0], {}}, {ids[1], {0, 127, 0}}, {ids[2], {1, 2}}, {ids[3], {0, 0, 0}}});
    store.storeVectors("model-b", {{ids[4], {5, 5, 5}}});
    const auto index = store.denseSnapshot(model);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->dimension(), 3);
    EXPECT_EQ(index->ids(), (std::vector<std::int64_t>{ids[1], ids[3]}));
    EXPECT_EQ(rowOf(*index, ids[1]), (std::vector<float>{0, 127, 0}));
    EXPECT_EQ(rowOf(*index, ids[3]), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(store.denseSnapshot("model-c"));
    EXPECT_EQ(store.denseSnapshot(model), index) << "served from the cache while nothing changed";
}

TEST_F(PassageVectors, EveryPassageChangeRetakesTheSnapshot) {
    const std::vector<std::pair<const char*, std::function<void(PassageStore&)>>> changes{
        {"upsert", [](PassageStore& s) { addDocument(s, "/docs/new.txt", 1); }},
        {"remove", [](PassageStore& s) { s.remove("/docs/b.txt"); }},
        {"removeTree", [](PassageStore& s) { s.removeTree("/docs"); }},
        {"clear", [](PassageStore& s) { s.clear(); }},
        {"clearVectors", [](PassageStore& s) { s.clearVectors(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Each round starts from an empty store; otherwise the upserts in addDocument would find
        // current documents and write nothing.
        store.clear();
        const auto a = addDocument(store, "/docs/a.txt", 1);
        const auto b = addDocument(store, "/docs/b.txt", 1);
        store.storeVectors(model, {{a[0], {1, 0}}, {b[0], {0, 1}}});
        const auto before = store.denseSnapshot(model);
        ASSERT_TRUE(before);
        change(store);
        const auto after = store.denseSnapshot(model);
        EXPECT_NE(after, before);
        // Some changes leave no vectors and so no snapshot. Where one remains it must match the
        // table: 2 rows after the upsert, 1 after the removal.
        if (after) EXPECT_EQ(after->count(), store.vectorCount(model));
    }
    // Storing a document that is already current writes nothing and keeps the snapshot.
    const auto kept = store.denseSnapshot(model);
    // The last round cleared the vectors but left this document in place, and the arguments repeat
    // those of addDocument, so upsert returns false.
    EXPECT_FALSE(store.upsert("/docs/a.txt", Date(1), 1, {passage(0, "/docs/a.txt passage 0")}, false));
    EXPECT_EQ(store.denseSnapshot(model), kept);
}

// The engine writes through one store and searches through another on the same file.
class PassageVectorsTwoStores : public PassageVectors {
  protected:
    // The clock reads `now` at each call, so a test moves time by changing that member and does
    // not have to sleep.
    void SetUp() override {
        reader.setClock([this] { return now; });
    }
    PassageStore reader{path};
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(PassageVectorsTwoStores, ReusedPassageIdentifiersNeverServeTheOldVector) {
    // Through a store that shares this process's counters, and through one on another
    // spelling of the path, whose changes only SQLite's data version shows.
    PassageStore stranger{tree.path(".") + "/" + PassageStore::fileName};
    for (PassageStore* writer : {&store, &stranger}) {
        SCOPED_TRACE(writer == &store ? "shared counters" : "data version");
        writer->clear();
        const auto first = addDocument(*writer, "/docs/a.txt", 1);
        writer->storeVectors(model, {{first[0], {1, 0}}});
        // Fills the reader's cache with the old vector, which the steps below must make stale.
        const auto old = reader.denseSnapshot(model);
        ASSERT_TRUE(old);
        EXPECT_EQ(rowOf(*old, first[0]), (std::vector<float>{1, 0}));

        writer->remove("/docs/a.txt");
        const auto second = addDocument(*writer, "/docs/b.txt", 1);
        // Without AUTOINCREMENT, SQLite gives a new row the highest identifier plus one, so
        // deleting the only passage frees its number. The same identifier now stands for another
        // text, and comparing identifiers could not reveal the change.
        ASSERT_EQ(second[0], first[0]) << "SQLite gives the freed identifier again";
        writer->storeVectors(model, {{second[0], {0, 1}}});
        // The clock has not moved since the first snapshot, so the new one is owed to the passage
        // change and not to the refresh interval.
        const auto fresh = reader.denseSnapshot(model);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(rowOf(*fresh, second[0]), (std::vector<float>{0, 1}));
    }
}

TEST_F(PassageVectorsTwoStores, AddedVectorsKeepTheSnapshotForAShortWhile) {
    const auto ids = addDocument(store, "/docs/a.txt", 3);
    store.storeVectors(model, {{ids[0], {1, 0}}});
    const auto first = reader.denseSnapshot(model);
    ASSERT_TRUE(first);

    // An embedding pass adds vectors batch by batch: each question is still answered,
    // from the snapshot taken before, and the vector table is not read again for it.
    store.storeVectors(model, {{ids[1], {0, 1}}});
    now += std::chrono::seconds(5);
    EXPECT_EQ(reader.denseSnapshot(model), first);
    store.storeVectors(model, {{ids[2], {1, 1}}});
    EXPECT_EQ(reader.denseSnapshot(model), first);

    // After the interval the snapshot is taken again, with every vector.
    now += PassageStore::snapshotRefreshInterval;
    const auto second = reader.denseSnapshot(model);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->count(), 3);
    EXPECT_EQ(reader.denseSnapshot(model), second);

    // A passage change is never waited out.
    store.storeVectors(model, {{ids[0], {0, 1}}});
    store.remove("/docs/a.txt");
    EXPECT_FALSE(reader.denseSnapshot(model));
}

} // namespace
} // namespace tarvello
