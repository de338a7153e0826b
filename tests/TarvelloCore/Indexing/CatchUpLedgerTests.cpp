/*
 * Checks the ledger that decides at a start whether events can be replayed from a stored
 * identifier or everything must be walked again. Its marks live in a DefaultsStore: a version, the
 * last event identifier, a configuration fingerprint and a pending mark that says a walk is owed.
 * replayStart decides and records the debt, recordCompleteWalk settles it and sets the position,
 * and recordBatch moves the position only while nothing is owed. Failed batches and forget()
 * create a debt. The store writes its file on its own thread, so settle() must come before a look
 * at the file.
 */
#include "Indexing/CatchUpLedger.h"

#include "Support/DefaultsStore.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

// The two differ only in their second part; for the ledger it matters just that they are unequal.
const std::string kPrint = "/home/ann|1234-ABCD|v3|true|";
const std::string kOther = "/home/ann|9999-FFFF|v3|true|";

class CatchUpLedgerTest : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: the store needs the folder's path
    // and the ledger needs the store, so the folder has to outlive both.
    testing::TempTree folder;
    DefaultsStore defaults{folder.path("defaults.json")};
    CatchUpLedger ledger{defaults};

    // The state after a complete walk: resumable from 500.
    void makeResumable(std::uint64_t id = 500, const std::string& print = kPrint) {
        defaults.setInt(CatchUpLedger::versionKey, 1);
        // The identifier is kept as decimal text; a JSON number in its place is refused, as the
        // table below shows.
        defaults.setString(CatchUpLedger::eventIDKey, std::to_string(id));
        defaults.setString(CatchUpLedger::fingerprintKey, print);
        // The pending mark counts by being there, even when empty, so it has to be removed rather
        // than blanked.
        defaults.remove(CatchUpLedger::pendingKey);
    }
    std::optional<std::uint64_t> start(const std::string& print = kPrint, bool empty = false,
                                       int* asked = nullptr) {
        return ledger.replayStart(print, [&] {
            if (asked) ++*asked;
            return empty;
        });
    }
};

TEST(CatchUpLedgerDecision, DecidesBetweenResumingAndAFullWalk) {
    using nlohmann::json;
    // Each case below is this state with one key changed or removed, apart from the fresh one, so
    // a refusal can be traced to that key.
    const json resumable = {{CatchUpLedger::versionKey, 1},
                            {CatchUpLedger::eventIDKey, "500"},
                            {CatchUpLedger::fingerprintKey, kPrint}};
    struct Case {
        const char* name;
        json stored;
        bool indexEmpty;
        std::optional<std::uint64_t> answer;
        // The index is asked whether it is empty only after all stored marks have passed; a start
        // that must walk anyway spares the question.
        bool asksIndex;
    };
    auto with = [&](const char* key, json value) {
        json state = resumable;
        state[key] = std::move(value);
        return state;
    };
    auto without = [&](const char* key) {
        json state = resumable;
        state.erase(key);
        return state;
    };
    // The owed walk is stored as an empty text and still forces a walk. 18446744073709551616 is 2
    // to the power of 64, one more than the type holds, while the number just below it is
    // accepted. An empty index needs a walk even when every mark is in order.
    const Case cases[] = {
        {"resumable", resumable, false, 500, true},
        {"fresh", json::object(), false, std::nullopt, false},
        {"no version", without(CatchUpLedger::versionKey), false, std::nullopt, false},
        {"version 0", with(CatchUpLedger::versionKey, 0), false, std::nullopt, false},
        {"a walk owed", with(CatchUpLedger::pendingKey, ""), false, std::nullopt, false},
        {"no fingerprint", without(CatchUpLedger::fingerprintKey), false, std::nullopt, false},
        {"another fingerprint", with(CatchUpLedger::fingerprintKey, kOther), false, std::nullopt, false},
        {"no identifier", without(CatchUpLedger::eventIDKey), false, std::nullopt, false},
        {"empty identifier", with(CatchUpLedger::eventIDKey, ""), false, std::nullopt, false},
        {"negative identifier", with(CatchUpLedger::eventIDKey, "-5"), false, std::nullopt, false},
        {"identifier with letters", with(CatchUpLedger::eventIDKey, "12abc"), false, std::nullopt, false},
        {"identifier too large", with(CatchUpLedger::eventIDKey, "18446744073709551616"), false, std::nullopt,
         false},
        {"identifier as a number", with(CatchUpLedger::eventIDKey, 500), false, std::nullopt, false},
        {"identifier with a plus sign", with(CatchUpLedger::eventIDKey, "+42"), false, 42, true},
        {"largest identifier", with(CatchUpLedger::eventIDKey, "18446744073709551615"), false,
         std::numeric_limits<std::uint64_t>::max(), true},
        {"empty index", resumable, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempTree folder;
        const std::string path = folder.path("defaults.json");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the store reads it.
        std::ofstream(path) << c.stored.dump();
        DefaultsStore defaults(path);
        CatchUpLedger ledger(defaults);
        int asked = 0;
        EXPECT_EQ(ledger.replayStart(kPrint,
                                     [&] {
                                         ++asked;
                                         return c.indexEmpty;
                                     }),
                  c.answer);
        EXPECT_EQ(asked, c.asksIndex ? 1 : 0);
        // A start brings the version to 1 in each case, also where it was missing or 0.
        EXPECT_EQ(defaults.getInt(CatchUpLedger::versionKey), 1);
        // A full walk is recorded as owed, settled by a walk of this fingerprint;
        // resuming changes nothing else.
        EXPECT_EQ(ledger.fullScanPending(), c.answer ? std::nullopt : std::optional<std::string>(kPrint));
        if (c.answer) {
            EXPECT_EQ(defaults.getString(CatchUpLedger::eventIDKey), c.stored[CatchUpLedger::eventIDKey]);
        }
    }
}

TEST_F(CatchUpLedgerTest, FirstUseOwesAWalkUntilOneCompletes) {
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(defaults.getInt(CatchUpLedger::versionKey), 1);
    EXPECT_EQ(ledger.fullScanPending(), kPrint);
    // While a walk is owed a batch is refused and leaves no identifier, since a stored position
    // would claim that everything before it had been handled.
    EXPECT_FALSE(ledger.recordBatch(10, kPrint));
    EXPECT_FALSE(defaults.has(CatchUpLedger::eventIDKey));

    // The walk brings its own position. The 7 stands although batch 10 was offered earlier,
    // because that batch was never recorded.
    EXPECT_TRUE(ledger.recordCompleteWalk(7, kPrint));
    EXPECT_EQ(ledger.fullScanPending(), std::nullopt);
    EXPECT_EQ(defaults.getString(CatchUpLedger::eventIDKey), "7");
    EXPECT_TRUE(ledger.recordBatch(12, kPrint));
    EXPECT_EQ(start(), 12u);
    EXPECT_EQ(ledger.storedFingerprint(), kPrint);
}

TEST_F(CatchUpLedgerTest, AWalkOfAnotherConfigurationDoesNotSettleTheDebt) {
    EXPECT_EQ(start(kPrint), std::nullopt);
    // A refused walk must leave no trace: neither its identifier nor its fingerprint is stored.
    EXPECT_FALSE(ledger.recordCompleteWalk(7, kOther));
    EXPECT_EQ(ledger.fullScanPending(), kPrint);
    EXPECT_FALSE(defaults.has(CatchUpLedger::eventIDKey));
    EXPECT_FALSE(defaults.has(CatchUpLedger::fingerprintKey));

    // After forgetting without a reason any complete walk settles it.
    ledger.forget();
    // The empty mark names no configuration, which is why the walk of kOther is accepted next.
    EXPECT_EQ(ledger.fullScanPending(), "");
    EXPECT_TRUE(ledger.recordCompleteWalk(8, kOther));
    EXPECT_EQ(ledger.storedFingerprint(), kOther);

    // With a reason only the walk it names does.
    ledger.forget("reason");
    EXPECT_FALSE(defaults.has(CatchUpLedger::eventIDKey));
    EXPECT_EQ(ledger.storedFingerprint(), kOther); // the fingerprint stays
    EXPECT_FALSE(ledger.recordCompleteWalk(9, kOther));
    // The reason is compared with the walk's fingerprint, so a caller passes the fingerprint it
    // wants walked.
    EXPECT_TRUE(ledger.recordCompleteWalk(9, "reason"));
}

// A batch whose changes were not all written: the position must not move past
// it, neither with that batch nor with any later one, until a walk catches up.
TEST_F(CatchUpLedgerTest, AFailedBatchHoldsThePositionUntilAWalkCompletes) {
    makeResumable(500);
    EXPECT_TRUE(ledger.recordBatch(510, kPrint));
    // Owes a walk without touching the position: 510 stays, and 530 is refused although that batch
    // itself did not fail.
    ledger.recordFailedBatch(kPrint);
    EXPECT_FALSE(ledger.recordBatch(530, kPrint));
    EXPECT_EQ(defaults.getString(CatchUpLedger::eventIDKey), "510");
    EXPECT_EQ(start(), std::nullopt); // the next start walks

    // The walk covers what the failed batch lost, so the position may jump from 510 to 540 and
    // batches count again.
    EXPECT_TRUE(ledger.recordCompleteWalk(540, kPrint));
    EXPECT_TRUE(ledger.recordBatch(550, kPrint));
    EXPECT_EQ(start(), 550u);

    // A walk already owed keeps its own mark.
    ledger.forget();
    ledger.recordFailedBatch(kPrint);
    // Writing kPrint over the empty mark would narrow the debt to one configuration, so the
    // earlier mark stays.
    EXPECT_EQ(ledger.fullScanPending(), "");
}

TEST_F(CatchUpLedgerTest, KeepsItsStateInTheDefaultsFile) {
    EXPECT_EQ(start(), std::nullopt);
    ledger.recordCompleteWalk(77, kPrint);
    // Without this wait the second store could read the file before the marks are in it.
    ledger.settle();
    DefaultsStore reread(folder.path("defaults.json"));
    CatchUpLedger again(reread);
    EXPECT_EQ(again.replayStart(kPrint, [] { return false; }), 77u);
    // The keys are spelled out instead of taken from the constants: a renamed key would leave the
    // marks in existing files unread.
    EXPECT_EQ(reread.getString("tarvello.eventID"), "77");
    EXPECT_EQ(reread.getString("tarvello.eventFingerprint"), kPrint);
    EXPECT_EQ(reread.getInt("tarvello.catchUpVersion"), 1);
    EXPECT_FALSE(reread.has("tarvello.fullScanPending"));
}

// The defaults may hold a settings record of many megabytes, written whole at each change:
// a mark set on the main thread (a start, a folder edit) must not wait for that write. Every
// mark holds at once; the file is written on the store's own thread, and settle() waits for it.
TEST(CatchUpLedgerWrites, MarksAreWrittenByTheStoresThreadAndSettleWaitsForThem) {
    testing::TempTree folder;
    const std::string path = folder.path("defaults.json");
    std::mutex lock;
    std::vector<std::thread::id> writers;
    std::vector<nlohmann::json> written;
    const std::thread::id caller = std::this_thread::get_id();
    DefaultsStore defaults(path, nullptr, [&](const std::string& file, const std::string& text) {
        // The writer runs on the store's thread while the test reads both lists, hence the shared
        // lock.
        std::lock_guard hold(lock);
        writers.push_back(std::this_thread::get_id());
        written.push_back(nlohmann::json::parse(text));
        std::ofstream(file) << text;
        return std::optional<std::string>();
    });
    CatchUpLedger ledger(defaults);
    const auto writtenBy = [&](std::thread::id thread) {
        std::lock_guard hold(lock);
        return static_cast<std::size_t>(std::count(writers.begin(), writers.end(), thread));
    };
    // Gives the last text handed to the writer, or a null value before the first write.
    const auto marksOnDisk = [&] {
        std::lock_guard hold(lock);
        return written.empty() ? nlohmann::json() : written.back();
    };

    // The steps share one ledger, each starting from the marks the last one left. Each must change
    // at least one mark, or the comparison with the state before it fails.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"a first start owes a walk",
         [&] { EXPECT_EQ(ledger.replayStart(kPrint, [] { return false; }), std::nullopt); }},
        {"the walk completes", [&] { EXPECT_TRUE(ledger.recordCompleteWalk(40, kPrint)); }},
        {"a batch", [&] { EXPECT_TRUE(ledger.recordBatch(41, kPrint)); }},
        {"a failed batch", [&] { ledger.recordFailedBatch(kPrint); }},
        {"a start with another configuration",
         [&] { EXPECT_EQ(ledger.replayStart(kOther, [] { return false; }), std::nullopt); }},
        {"a content switch forgets", [&] { ledger.forget(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const nlohmann::json before = marksOnDisk();
        // Taken before the step, so that a write made by the step on this thread shows as a
        // difference.
        const std::size_t callerWrites = writtenBy(caller);
        step();
        EXPECT_EQ(writtenBy(caller), callerWrites) << "no mark is written on the thread that set it";
        ledger.settle();
        const nlohmann::json after = marksOnDisk();
        EXPECT_NE(after, before) << "settle() returns once the change is in the file";
        for (const char* key : {CatchUpLedger::eventIDKey, CatchUpLedger::fingerprintKey,
                                CatchUpLedger::pendingKey, CatchUpLedger::versionKey}) {
            SCOPED_TRACE(key);
            // Presence is compared as well as value, so a mark the step removed must also be gone
            // from the file.
            EXPECT_EQ(after.contains(key), defaults.has(key));
            if (after.contains(key)) {
                nlohmann::json held;
                ASSERT_TRUE(defaults.get(key, held));
                EXPECT_EQ(after[key], held);
            }
        }
    }
    std::unique_lock hold(lock);
    // A start that finds every mark as it would set it writes nothing.
    hold.unlock();
    // The last step left an empty debt, which a walk of any configuration settles; the start below
    // can then resume from 50.
    EXPECT_TRUE(ledger.recordCompleteWalk(50, kOther));
    ledger.settle();
    hold.lock();
    // Counted after settle(), since a write still under way would otherwise be blamed on the start
    // that follows.
    const std::size_t writes = written.size();
    hold.unlock();
    EXPECT_EQ(ledger.replayStart(kOther, [] { return false; }), 50u);
    ledger.settle();
    hold.lock();
    EXPECT_EQ(written.size(), writes);
}

TEST(CatchUpLedgerParse, ReadsDecimalUnsignedNumbersOnly) {
    // One leading plus and leading zeros are accepted; blanks, a minus, a second plus, hexadecimal
    // and exponents are not.
    EXPECT_EQ(CatchUpLedger::parseIdentifier("0"), 0u);
    EXPECT_EQ(CatchUpLedger::parseIdentifier("+7"), 7u);
    EXPECT_EQ(CatchUpLedger::parseIdentifier("007"), 7u);
    for (const char* bad : {"", "+", "-1", " 7", "7 ", "0x10", "1e3", "++1"})
        EXPECT_EQ(CatchUpLedger::parseIdentifier(bad), std::nullopt) << bad;
}

} // namespace
} // namespace tarvello
