/*
 * Checks that the guard writes a document's path to disk while its text is being extracted, and
 * that a record left behind makes the document a suspect at the next start and poisons it the
 * second time. Work goes through run, runValue or runReading, and opening another guard on the
 * same folder stands for the next start of the program. A crash is played by copying the folder
 * while a record is still in it and opening a guard on the copy. Work that has to hang or overlap
 * waits at a Gate, so the order of events comes from signals and not from sleeps.
 */
#include "Indexing/ExtractionGuard.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tarvello {
namespace {

using testing::TempTree;

// Holds work on its worker thread until the test lets it go.
struct Gate {
    std::mutex mutex;
    // Shared by workers waiting for `open` and tests waiting for `waiting`, so each change uses
    // notify_all: notify_one could wake the wrong kind of waiter.
    std::condition_variable changed;
    // Stays true once set, so a worker that arrives after release() goes straight through.
    bool open = false;
    // Counts arrivals and is not lowered when a worker leaves, so awaitWaiting(1) also returns if
    // the worker has already passed.
    int waiting = 0;

    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        // The predicate is needed because the notify of another arrival wakes this wait too, as
        // can a spurious wakeup. The lock is given up while waiting, which lets awaitWaiting and
        // release in.
        changed.wait(lock, [&] { return open; });
    }
    void awaitWaiting(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Copies the guard's folder as a crash would leave it.
std::string snapshot(const TempTree& tree, const std::string& folder, const std::string& name) {
    // The name must be new within the tree: without an overwrite option the copy throws on a file
    // that already exists.
    auto copy = tree.path(name);
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    return copy;
}

TEST(ExtractionGuardTests, ReturnsTheWorksResultAndClearsItsRecord) {
    TempTree tree;
    // Neither folder exists yet, so the guard has to create the whole chain itself.
    ExtractionGuard guard(tree.path("data/nested"));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("data/nested")));
    bool recorded = false;
    auto text = guard.run("/docs/a.pdf", 10, [&]() -> std::optional<std::string> {
        // The record can only be read from inside the work, because it is gone again by the time
        // run returns. Capturing locals by reference is fine here since this work ends far within
        // its limit; work that may be abandoned must own what it uses.
        recorded = testing::readWholeFile(guard.inflightPath()) == "/docs/a.pdf";
        return "text of a";
    });
    EXPECT_EQ(text, "text of a");
    EXPECT_TRUE(recorded);
    EXPECT_FALSE(std::filesystem::exists(guard.inflightPath()));

    // Nothing from the work is nothing, and not a reason to poison.
    EXPECT_EQ(guard.run("/docs/empty.pdf", 10, [] { return std::optional<std::string>(); }), std::nullopt);
    EXPECT_FALSE(guard.isPoisoned("/docs/empty.pdf"));
    EXPECT_FALSE(std::filesystem::exists(guard.poisonPath()));

    auto value = guard.runValue<std::vector<int>>("/docs/b.docx", 10, [] {
        return std::optional(std::vector<int>{1, 2});
    });
    EXPECT_EQ(value, (std::vector<int>{1, 2}));
    // Work that throws gives nothing.
    EXPECT_EQ(
        guard.run("/docs/c.pdf", 10, []() -> std::optional<std::string> { throw std::runtime_error("x"); }),
        std::nullopt);
}

TEST(ExtractionGuardTests, HangingWorkIsAbandonedAfterItsLimitAndPoisoned) {
    TempTree tree;
    // Shared, because the abandoned worker is still blocked in pass() after run has returned, so
    // the gate must live as long as the last of the two needs it.
    auto gate = std::make_shared<Gate>();
    ExtractionGuard guard(tree.path("data"));
    // Added first but expected last in the file below, which shows that the list is written in
    // sorted order and not in order of arrival.
    guard.addPoison("/z/last.pdf");
    std::atomic<int> started{0};

    auto text = guard.run("/docs/hangs.pdf", 0.1, [gate, &started]() -> std::optional<std::string> {
        // `started` is a local captured by reference, so it is touched only before the gate. After
        // the gate the worker uses nothing but its own copy of the shared pointer.
        ++started;
        gate->pass();
        return "too late";
    });
    EXPECT_EQ(text, std::nullopt);
    EXPECT_TRUE(guard.isPoisoned("/docs/hangs.pdf"));
    EXPECT_EQ(testing::readWholeFile(guard.poisonPath()), "/docs/hangs.pdf\n/z/last.pdf");
    // The record has to go although the work never ended; if it stayed, the next start would take
    // it for a crash.
    EXPECT_FALSE(std::filesystem::exists(guard.inflightPath()));

    // A poisoned path costs nothing: the work is not started.
    EXPECT_EQ(guard.run("/docs/hangs.pdf", 10,
                        [&started]() -> std::optional<std::string> {
                            ++started;
                            return "x";
                        }),
              std::nullopt);
    EXPECT_EQ(started.load(), 1);
    // Lets the abandoned worker run to its end instead of staying blocked at the gate.
    gate->release();

    // Later runs of the program refuse it too.
    ExtractionGuard again(tree.path("data"));
    EXPECT_TRUE(again.isPoisoned("/docs/hangs.pdf"));
    EXPECT_TRUE(again.isPoisoned("/z/last.pdf"));
}

TEST(ExtractionGuardTests, ADocumentLeftUnfinishedByTwoRunsIsPoisoned) {
    TempTree tree;
    auto folder = tree.folder("data");
    // The blank line must not become an entry, and the space at the end of the last line belongs
    // to the name.
    tree.file("data/poison.txt", "/docs/old.pdf\n\n/docs/other path.pdf \n");
    // Tells whether run called the work at all: `ran` stays false when the path is refused.
    auto started = [](ExtractionGuard& guard, const std::string& path) {
        bool ran = false;
        guard.run(path, 10, [&]() -> std::optional<std::string> {
            ran = true;
            return "x";
        });
        return ran;
    };

    // The first run that dies while reading it (killed at logout, say) only raises suspicion.
    tree.file("data/inflight.txt", "/docs/crashed.pdf\n");
    {
        // The constructor does the judging: it reads the leftover record, moves the path to
        // suspects.txt and deletes the record, so that the same crash is not counted again at the
        // next start.
        ExtractionGuard guard(folder);
        EXPECT_FALSE(guard.isPoisoned("/docs/crashed.pdf"));
        EXPECT_EQ(guard.suspects(), (std::set<std::string>{"/docs/crashed.pdf"}));
        EXPECT_EQ(testing::readWholeFile(tree.path("data/suspects.txt")), "/docs/crashed.pdf");
        EXPECT_TRUE(guard.isPoisoned("/docs/old.pdf"));
        EXPECT_TRUE(guard.isPoisoned("/docs/other path.pdf ")); // lines keep their spaces
        EXPECT_FALSE(guard.isPoisoned("/docs/other path.pdf"));
        EXPECT_EQ(guard.poisoned().size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/inflight.txt")));
    }

    // The second one poisons it.
    tree.file("data/inflight.txt", "/docs/crashed.pdf");
    // The path is now both in suspects.txt and in a record, which makes two crashes. It moves from
    // the suspects to the poison list, and suspects.txt goes away with its last entry.
    ExtractionGuard guard(folder);
    EXPECT_TRUE(guard.isPoisoned("/docs/crashed.pdf"));
    EXPECT_TRUE(guard.suspects().empty());
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/suspects.txt")));
    // The list was rewritten as a whole: sorted, without the blank line, and with the trailing
    // space kept.
    EXPECT_EQ(testing::readWholeFile(guard.poisonPath()),
              "/docs/crashed.pdf\n/docs/old.pdf\n/docs/other path.pdf ");
    EXPECT_FALSE(started(guard, "/docs/crashed.pdf"));
}

TEST(ExtractionGuardTests, ASuspectReadToItsEndIsCleared) {
    TempTree tree;
    auto folder = tree.folder("data");
    tree.file("data/inflight.txt", "/docs/innocent.pdf");
    // A folder can hold several records at once, one file for each document in flight, and the
    // constructor takes them all in.
    tree.file("data/inflight-2.txt", "/docs/other.pdf");
    {
        ExtractionGuard guard(folder);
        EXPECT_EQ(guard.run("/docs/innocent.pdf", 10, [] { return std::optional<std::string>("text"); }),
                  "text");
        // A good ending clears only the document that was read; the other stays a suspect until
        // its own reading finishes.
        EXPECT_EQ(guard.suspects(), (std::set<std::string>{"/docs/other.pdf"}));
        EXPECT_EQ(guard.runReading("/docs/other.pdf",
                                   [] {
                                       return DocumentReading{"t", ReadingEnd::finished};
                                   }),
                  "t");
        EXPECT_TRUE(guard.suspects().empty());
    }
    // A later death while reading it again starts afresh.
    tree.file("data/inflight.txt", "/docs/innocent.pdf");
    // The earlier suspicion was cleared on disk as well, so this record counts as a first crash
    // and not as a second.
    ExtractionGuard guard(folder);
    EXPECT_FALSE(guard.isPoisoned("/docs/innocent.pdf"));
    EXPECT_EQ(guard.suspects(), (std::set<std::string>{"/docs/innocent.pdf"}));
}

// A document held for all of its work stays recorded after its readings end, and is
// cleared only when the work is done: a crash in the work that follows a reading is
// blamed on it, a crash during a reading counts once although two records name it, and
// a suspect read again stays one until the work that crashed before is through.
TEST(ExtractionGuardTests, AHeldDocumentIsBlamedForACrashAfterItsReadings) {
    TempTree tree;
    auto folder = tree.folder("data");
    const std::string path = "/docs/long heading.rtf";
    auto finished = [] { return DocumentReading{"text", ReadingEnd::finished}; };
    std::string duringReading, afterReading, afterThread;
    {
        ExtractionGuard guard(folder);
        // The hold keeps a record of its own, beside the one that each reading writes and removes.
        ExtractionGuard::Hold hold(guard, path);
        EXPECT_EQ(guard.runReading(path,
                                   [&] {
                                       // Taken inside the reading, when both the hold and the
                                       // reading have a record for the same path.
                                       duringReading = snapshot(tree, folder, "during");
                                       return DocumentReading{"text", ReadingEnd::finished};
                                   }),
                  "text");
        afterReading = snapshot(tree, folder, "after");
        EXPECT_EQ(guard.run(path, 10, [] { return std::optional<std::string>("text"); }), "text");
        afterThread = snapshot(tree, folder, "thread");
        hold.finish();
    }
    // Each copy is one crash, so each must give a suspect and no poison. In the first copy two
    // records name the path; counting records instead of paths would poison it at once.
    for (const auto& crashed : {duringReading, afterReading, afterThread}) {
        ExtractionGuard next(crashed);
        EXPECT_EQ(next.suspects(), (std::set<std::string>{path})) << crashed;
        EXPECT_TRUE(next.poisoned().empty()) << crashed;
    }
    EXPECT_TRUE(ExtractionGuard(folder).suspects().empty()) << "nothing crashed in the real folder";

    // After one crash the document is a suspect: its reading ends well, the work after
    // it crashes again, and it is poisoned.
    {
        // The loop above already opened this copy, which turned its record into an entry in
        // suspects.txt. This guard therefore starts with a suspect and no leftover record.
        ExtractionGuard suspicious(afterReading);
        ExtractionGuard::Hold hold(suspicious, path);
        EXPECT_EQ(suspicious.runReading(path, finished), "text");
        // Without the hold, a finished reading would have cleared the suspicion. Here it has to
        // wait for hold.finish().
        EXPECT_EQ(suspicious.suspects(), (std::set<std::string>{path}));
        // The copy holds the path in suspects.txt and in the hold's record, which the next guard
        // reads as the second crash.
        auto secondCrash = snapshot(tree, afterReading, "second");
        EXPECT_TRUE(ExtractionGuard(secondCrash).isPoisoned(path));
        hold.finish();
        EXPECT_TRUE(suspicious.suspects().empty());
    }
    // A hold let go unfinished (the work was stopped) leaves the suspect as it is.
    ExtractionGuard stopped(afterThread);
    { ExtractionGuard::Hold hold(stopped, path); }
    EXPECT_EQ(stopped.suspects(), (std::set<std::string>{path}));
    // rfind with position 0 matches only at the start of the name, so this catches records under
    // other names too, such as inflight-2.txt.
    for (const auto& entry : std::filesystem::directory_iterator(afterThread))
        EXPECT_EQ(entry.path().filename().string().rfind("inflight", 0), std::string::npos) << entry.path();
}

TEST(ExtractionGuardTests, AReadingInAHelperIsJudgedByHowItEnded) {
    // A reading that overran or whose reader died poisons at once, unlike a crash of the program,
    // which takes two: here it is known which document was to blame. Finishing without text and
    // being abandoned are not held against the document.
    struct Case {
        const char* name;
        DocumentReading reading;
        std::optional<std::string> text;
        bool poisoned;
    } cases[] = {
        {"finished with text", {"words", ReadingEnd::finished}, "words", false},
        {"finished without text", {std::nullopt, ReadingEnd::finished}, std::nullopt, false},
        {"ran past its limit", {std::nullopt, ReadingEnd::overran}, std::nullopt, true},
        {"the reader died", {std::nullopt, ReadingEnd::failed}, std::nullopt, true},
        {"given up on the way out", {std::nullopt, ReadingEnd::abandoned}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A new tree for each case, since a document poisoned by one would be refused in the next.
        TempTree tree;
        ExtractionGuard guard(tree.path("data"));
        bool recorded = false;
        auto text = guard.runReading("/docs/a.pdf", [&] {
            recorded = testing::readWholeFile(guard.inflightPath()) == "/docs/a.pdf";
            return c.reading;
        });
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_TRUE(recorded) << c.name;
        EXPECT_EQ(guard.isPoisoned("/docs/a.pdf"), c.poisoned) << c.name;
        // Reads the list from the folder while the guard is still open, so the poison must already
        // have been written to disk.
        EXPECT_EQ(ExtractionGuard::poisonedIn(tree.path("data")).count("/docs/a.pdf") != 0, c.poisoned)
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(guard.inflightPath())) << c.name;
        // A poisoned document must not also leave a record behind, which a new guard would turn
        // into a suspect.
        EXPECT_TRUE(ExtractionGuard(tree.path("data")).suspects().empty()) << c.name;
    }

    TempTree tree;
    ExtractionGuard guard(tree.path("data"));
    guard.addPoison("/docs/bad.pdf");
    bool started = false;
    EXPECT_EQ(guard.runReading("/docs/bad.pdf",
                               [&] {
                                   started = true;
                                   return DocumentReading{"x", ReadingEnd::finished};
                               }),
              std::nullopt);
    EXPECT_FALSE(started) << "a poisoned document costs nothing";
}

TEST(ExtractionGuardTests, AWaitGivenUpBlamesNobody) {
    TempTree tree;
    auto gate = std::make_shared<Gate>();
    ExtractionGuard guard(tree.path("data"));
    // Atomic because the stopper thread writes it while run polls it through the callback.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        // Stopping before the work has started would not test giving up on a running extraction.
        gate->awaitWaiting(1);
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto text = guard.run(
        "/docs/slow.docx", 60,
        [gate]() -> std::optional<std::string> {
            gate->pass();
            return "late";
        },
        [&] { return stop.load(); });
    stopper.join();
    EXPECT_EQ(text, std::nullopt);
    // The limit is 60, so returning within 10 seconds shows that the stop callback ended the wait
    // and not the limit.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_FALSE(guard.isPoisoned("/docs/slow.docx"));
    EXPECT_FALSE(std::filesystem::exists(guard.inflightPath()));
    gate->release();
}

TEST(ExtractionGuardTests, ClearingForgetsEveryPoisonedAndSuspectDocument) {
    TempTree tree;
    auto folder = tree.folder("data");
    tree.file("data/inflight.txt", "/docs/suspect.pdf");
    {
        ExtractionGuard guard(folder);
        guard.addPoison("/docs/bad.pdf");
        // Without a suspect to begin with, the checks after clear() would pass without proving
        // anything.
        ASSERT_FALSE(guard.suspects().empty());
        guard.clear();
        EXPECT_TRUE(guard.poisoned().empty());
        EXPECT_TRUE(guard.suspects().empty());
        EXPECT_EQ(guard.run("/docs/bad.pdf", 10, [] { return std::optional<std::string>("again"); }),
                  "again");
    }
    // Opened on the same folder to show that clear() emptied the files and not just the sets in
    // memory.
    ExtractionGuard reloaded(folder);
    EXPECT_TRUE(reloaded.poisoned().empty());
    EXPECT_TRUE(reloaded.suspects().empty());
    EXPECT_TRUE(ExtractionGuard::poisonedIn(folder).empty());
}

TEST(ExtractionGuardTests, BlankRecordAndMissingListPoisonNothing) {
    TempTree tree;
    auto folder = tree.folder("data");
    // Whitespace alone names no document, but the record is still removed.
    tree.file("data/inflight.txt", " \n\t ");
    ExtractionGuard guard(folder);
    EXPECT_TRUE(guard.poisoned().empty());
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/inflight.txt")));
    EXPECT_FALSE(std::filesystem::exists(guard.poisonPath()));
}

TEST(ExtractionGuardTests, EveryConcurrentExtractionIsBlamedForACrash) {
    TempTree tree;
    auto folder = tree.folder("data");
    auto gate = std::make_shared<Gate>();
    auto quick = std::make_shared<Gate>();
    ExtractionGuard guard(folder);

    // A hangs on the index queue while B runs and finishes on the passage queue.
    std::thread first([&] {
        guard.run("/docs/A.pdf", 30, [gate]() -> std::optional<std::string> {
            gate->pass();
            return "a";
        });
    });
    // Waiting for the worker to reach its gate makes sure that A's record is on disk before B
    // starts, as the record is written before the work is called.
    gate->awaitWaiting(1);
    std::thread second([&] {
        guard.run("/docs/B.docx", 30, [quick]() -> std::optional<std::string> {
            quick->pass();
            return "b";
        });
    });
    quick->awaitWaiting(1);
    // The program dies now, with both in flight.
    auto bothInFlight = snapshot(tree, folder, "crash1");
    quick->release();
    // The join has to come before the next copy: B's record is surely gone only once its run has
    // returned.
    second.join();
    // B has ended; the program dies while A is still being read.
    auto onlyA = snapshot(tree, folder, "crash2");
    gate->release();
    first.join();

    // Both copies are opened only after the threads have ended; they are separate folders, so what
    // the real guard did later does not show in them.
    ExtractionGuard afterFirst(bothInFlight);
    EXPECT_EQ(afterFirst.suspects(), (std::set<std::string>{"/docs/A.pdf", "/docs/B.docx"}));
    ExtractionGuard afterSecond(onlyA);
    EXPECT_EQ(afterSecond.suspects(), (std::set<std::string>{"/docs/A.pdf"}));
    for (const auto& entry : std::filesystem::directory_iterator(onlyA))
        EXPECT_EQ(entry.path().filename().string().rfind("inflight", 0), std::string::npos) << entry.path();
    // Nothing ran into trouble in the real folder.
    EXPECT_TRUE(ExtractionGuard(folder).poisoned().empty());
    EXPECT_TRUE(ExtractionGuard(folder).suspects().empty());
}

TEST(ExtractionGuardTests, NamesWithLineBreaksCannotCorruptTheList) {
    TempTree tree;
    auto folder = tree.folder("data");
    // Written raw, this name would be read back as two entries, "/docs/two" and "lines.pdf", which
    // are checked for below.
    const std::string tricky = "/docs/two\nlines.pdf";
    {
        ExtractionGuard guard(folder);
        guard.addPoison(tricky);
        guard.addPoison("/docs/plain.pdf");
        // A leading percent sign marks an encoded line, so a name that starts with one must be
        // encoded too, or it would be decoded into something else.
        guard.addPoison("%41 starts with a percent");
        guard.addPoison(" /docs/leading space.pdf");
    }
    auto text = testing::readWholeFile(folder + "/poison.txt");
    EXPECT_NE(text.find("/docs/plain.pdf"), std::string::npos);
    EXPECT_EQ(text.find("two\nlines"), std::string::npos);
    ExtractionGuard reloaded(folder);
    EXPECT_EQ(reloaded.poisoned(),
              (std::set<std::string>{tricky, "/docs/plain.pdf", "%41 starts with a percent",
                                     " /docs/leading space.pdf"}));
    EXPECT_FALSE(reloaded.isPoisoned("/docs/two"));
    EXPECT_FALSE(reloaded.isPoisoned("lines.pdf"));

    // The same holds for the record of a crash.
    {
        ExtractionGuard guard(folder);
        auto gate = std::make_shared<Gate>();
        std::thread t([&] {
            // The break and the trailing space both have to survive the record file, where plain
            // whitespace at the ends is not kept.
            guard.run("/docs/crash\nhere.pdf ", 30, [gate]() -> std::optional<std::string> {
                gate->pass();
                return "x";
            });
        });
        gate->awaitWaiting(1);
        auto crashed = snapshot(tree, folder, "crash");
        gate->release();
        t.join();
        EXPECT_EQ(ExtractionGuard(crashed).suspects(), (std::set<std::string>{"/docs/crash\nhere.pdf "}));
    }
}

TEST(ExtractionGuardTests, LineEncoding) {
    // An encoded text starts with a percent sign, and inside it the awkward bytes become % and two
    // hex digits: "/a\nb" gives "%/a%0Ab", and "%x" gives "%%25x". Names that need no encoding
    // stay readable. `line` leaves spaces at the ends alone, while `record` escapes them, so
    // "/trailing " becomes "%/trailing%20". A no-break space at the end counts as whitespace there
    // and is escaped as its two UTF-8 bytes.
    struct Case {
        std::string path;
        std::string line;
        std::string record;
    } cases[] = {
        {"/a/b c.pdf", "/a/b c.pdf", "/a/b c.pdf"},
        {"/a/é.pdf", "/a/é.pdf", "/a/é.pdf"},
        {"/a\nb", "%/a%0Ab", "%/a%0Ab"},
        {"/a\rb", "%/a%0Db", "%/a%0Db"},
        {"%x", "%%25x", "%%25x"},
        {"/trailing ", "/trailing ", "%/trailing%20"},
        {" /leading", " /leading", "%%20/leading"},
        {"/nbsp\u00A0", "/nbsp\u00A0", "%/nbsp%C2%A0"},
        {"", "%", "%"},
        {"/tab\there", "%/tab%09here", "%/tab%09here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractionGuard::encodeLine(c.path), c.line);
        EXPECT_EQ(ExtractionGuard::encodeRecord(c.path), c.record);
        EXPECT_EQ(ExtractionGuard::decodeLine(c.line), c.path);
        // One decoder serves both forms, as the leading percent sign is all it needs to tell them
        // apart.
        EXPECT_EQ(ExtractionGuard::decodeLine(c.record), c.path);
    }
    // An escape without two hex digits is kept as it stands; only the leading marker is dropped.
    EXPECT_EQ(ExtractionGuard::decodeLine("%broken%Z"), "broken%Z");
}

} // namespace
} // namespace tarvello
