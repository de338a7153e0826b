/*
 * Checks the store that keeps one quantised vector per path and finds the nearest ones to a query.
 * A store given a path writes an SQLite file stamped with the embedder's identifier and vector
 * length, and vectors under another stamp are discarded on opening; most tests pass no path.
 * Searches read a matrix loaded from the rows, so several tests check that a write, also one from
 * another thread, reaches the next search.
 */
#include "Meaning/SemanticStore.h"

#include "Index/IndexError.h"
#include "Meaning/Quantizer.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <thread>

namespace tarvello::testing {
namespace {

// A vector along one axis, so that similarities are easy to foresee: about 1 for the same axis, 0
// for different ones. at must be below size.
std::vector<float> unit(std::size_t size, std::size_t at, float value = 1) {
    std::vector<float> v(size, 0);
    v[at] = value;
    return v;
}

class SemanticStoreTest : public ::testing::Test {
  protected:
    std::string path() const { return folder.file("semantic.db"); }
    TempFolder folder;
};

TEST_F(SemanticStoreTest, CreatesItsFileOwnerOnlyAndStampsIt) {
    SemanticStore store(path(), "model-a", 4);
    store.upsert("/a.txt", unit(4, 0));
    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    // The mask keeps the permission bits only; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600);

    sqlite3* db = nullptr;
    // A second, read-only connection looks at the file while the store is still open, so the stamp
    // must already be committed.
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM meta WHERE k='embedder'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The stamp joins identifier and length with a bar. The text belongs to the statement, so it
    // has to be compared before sqlite3_finalize.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "model-a|4");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(SemanticStoreTest, VectorsSurviveOnlyAReopeningWithTheSameStamp) {
    struct Case {
        const char* name;
        std::string id;
        std::int64_t dimension;
        std::int64_t kept;
    };
    for (const Case& c : {Case{"same identifier and length", "model-a", 4, 1},
                          Case{"same identifier, other length", "model-a", 5, 0},
                          Case{"other identifier", "model-b", 4, 0}}) {
        // Each case starts from a new file. The result is ignored because there may be nothing to
        // delete on the first pass.
        std::remove(path().c_str());
        { SemanticStore(path(), "model-a", 4).upsert("/a.txt", unit(4, 1)); }
        // The first store was a temporary in its own block and is closed by now, so what is
        // counted here came from the file.
        SemanticStore reopened(path(), c.id, c.dimension);
        EXPECT_EQ(reopened.count(), c.kept) << c.name;
        // The stamp now names the current embedder, so a second opening keeps what it holds.
        reopened.upsert("/b.txt", unit(static_cast<std::size_t>(c.dimension), 0));
        EXPECT_EQ(SemanticStore(path(), c.id, c.dimension).count(), c.kept + 1) << c.name;
    }
}

TEST_F(SemanticStoreTest, VectorsOfTheWrongLengthOrWithoutLengthAreDroppedSilently) {
    SemanticStore store(std::nullopt, "m", 3);
    // Neither vector may throw: one does not fit the dimension of 3, the other has no direction to
    // scale to unit length.
    EXPECT_NO_THROW(store.upsert("/long", {1, 2, 3, 4}));
    EXPECT_NO_THROW(store.upsert("/zero", {0, 0, 0}));
    EXPECT_EQ(store.count(), 0);
    store.upsert("/ok", {0, 0, 2});
    EXPECT_TRUE(store.has("/ok"));
    EXPECT_FALSE(store.has("/long"));
    store.remove("/ok");
    EXPECT_FALSE(store.has("/ok"));
}

TEST_F(SemanticStoreTest, NearestRanksByQuantisedSimilarityLikeAPlainFloatComputation) {
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    const std::size_t dimension = 24;
    SemanticStore store(std::nullopt, "m", dimension);
    std::vector<std::pair<std::string, std::vector<std::int8_t>>> stored;
    for (int i = 0; i < 300; ++i) {
        std::vector<float> v(dimension);
        for (float& x : v)
            x = normal(random);
        const std::string name = "/f" + std::to_string(i);
        store.upsert(name, v);
        stored.emplace_back(name, *Quantizer::quantize(v));
    }
    std::vector<float> query(dimension);
    for (float& x : query)
        x = normal(random);
    // Dereferencing without a check relies on the random vector being finite and not all zeros.
    const auto q = *Quantizer::quantize(query);

    // The expected answer computed the plain way: every row scored, a stable sort.
    std::vector<std::pair<float, std::string>> expected;
    for (const auto& [name, v] : stored) {
        long sum = 0;
        for (std::size_t i = 0; i < dimension; ++i)
            sum += long(q[i]) * v[i];
        // 16129 is 127², which brings the integer sum back to the range of a cosine, as
        // Quantizer::dot does.
        const float similarity = float(sum) / 16129.0f;
        if (similarity >= 0.1f) expected.emplace_back(similarity, name);
    }
    // Stability matters for ties: equal similarities stay in the order of insertion, which is the
    // order the store is expected to give.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first > b.first; });
    // The minimum keeps resize from padding the list with empty entries when fewer than 15 rows
    // pass.
    expected.resize(std::min<std::size_t>(expected.size(), 15));

    const auto found = store.nearest(query, 15, 0.1f);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].path, expected[i].second) << i;
        EXPECT_FLOAT_EQ(found[i].similarity, expected[i].first) << i;
    }
}

TEST_F(SemanticStoreTest, NearestEdgeCases) {
    SemanticStore store(std::nullopt, "m", 2);
    store.upsert("/first", {1, 0});
    store.upsert("/second", {1, 0});
    store.upsert("/opposite", {-1, 0});
    store.upsert("/orthogonal", {0, 1});

    // With a minimum of 0, /opposite at -1 falls out, while /orthogonal at exactly 0 stays.
    const auto found = store.nearest({1, 0}, 10, 0);
    ASSERT_EQ(found.size(), 3u) << "a negative similarity is left out, exactly the minimum is kept";
    EXPECT_EQ(found[0].path, "/first") << "equal similarities keep the order of the table";
    EXPECT_EQ(found[1].path, "/second");
    EXPECT_EQ(found[2].path, "/orthogonal");
    EXPECT_EQ(found[2].similarity, 0.0f);

    EXPECT_TRUE(store.nearest({1, 0}, 0, 0).empty());
    EXPECT_TRUE(store.nearest({1, 0, 0}, 10, 0).empty()) << "a query of another length";
    EXPECT_TRUE(store.nearest({0, 0}, 10, 0).empty()) << "a query that cannot be quantised";
}

TEST_F(SemanticStoreTest, ChangesAreSeenByTheNextSearch) {
    SemanticStore store(std::nullopt, "m", 2);
    store.upsert("/a", {0, 1});
    // /a is at right angles to the query, so its 0 is below 0.5. This search also comes before the
    // next write, so a matrix kept from it must not hide /b.
    EXPECT_EQ(store.nearest({1, 0}, 5, 0.5f).size(), 0u);
    store.upsert("/b", {1, 0});
    ASSERT_EQ(store.nearest({1, 0}, 5, 0.5f).size(), 1u);
    store.clear();
    EXPECT_TRUE(store.nearest({1, 0}, 5, 0).empty());
    EXPECT_EQ(store.count(), 0);
}

TEST_F(SemanticStoreTest, AWriteLandingWhileASearchLoadsTheMatrixIsSeenByTheNextSearch) {
    SemanticStore store(std::nullopt, "m", 2);
    store.upsert("/old", {0, 1});
    bool once = true;
    // The hook runs inside nearest, and the join holds it there until the write is done. If
    // nearest held a lock that upsert needs at this point, the test would hang.
    store.afterLoadForTesting = [&] {
        // The second search has to load again and reaches the hook once more; the flag keeps it
        // from writing a second time.
        if (!once) return;
        once = false;
        // Another thread stores a vector after the rows were read, before the matrix counts
        // as current.
        std::thread([&] { store.upsert("/new", {1, 0}); }).join();
    };
    EXPECT_TRUE(store.nearest({1, 0}, 5, 0.5f).empty()) << "the search that was loading";
    const auto next = store.nearest({1, 0}, 5, 0.5f);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].path, "/new");
}

TEST_F(SemanticStoreTest, SearchesAndWritesFromTwoThreadsAtOnce) {
    SemanticStore store(std::nullopt, "m", 8);
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i)
            store.upsert("/f" + std::to_string(i), unit(8, static_cast<std::size_t>(i % 8)));
    });
    // How many rows a search sees depends on timing, so only the form of the paths is checked
    // while the writer runs.
    for (int i = 0; i < 300; ++i)
        for (const auto& n : store.nearest(unit(8, 0), 5, 0))
            EXPECT_EQ(n.path.rfind("/f", 0), 0u);
    writer.join();
    // After the join all 300 rows are in. Those on axis 0 have i = 0, 8, …, 296, which makes 38;
    // the others have similarity 0 and miss the minimum of 0.9.
    EXPECT_EQ(store.nearest(unit(8, 0), 1000, 0.9f).size(), 38u);
}

TEST_F(SemanticStoreTest, AFileThatIsNoDatabaseCannotBeOpened) {
    FILE* file = std::fopen(path().c_str(), "w");
    std::fputs("this is not a database, just words filling the first page of the file...........", file);
    std::fclose(file);
    // The constructor itself must fail, before any vector is read or written.
    EXPECT_THROW(SemanticStore(path(), "m", 2), IndexError);
}

} // namespace
} // namespace tarvello::testing
