/*
 * Checks that a clipboard monitor turns changes of the clipboard's count into at most one report
 * for each copy, and that private, ignored and own copies give none. Tests set the fakes' fields,
 * call tick() in place of the timer, let the event loop run until no reading is left, and then
 * look at `reports`, which onClip fills. One suite runs the same tests with and without a reading
 * thread; another holds a reading open to place copies, stops and policy changes in the middle of
 * it. The rest cover owners, repeated tries and the real Qt clipboard. A monitor has to exist
 * before the copy it is meant to see, since earlier content counts as old.
 */
#include "Clipboard/ClipboardMonitor.h"

#include "Platform/ClipboardContentReader.h"
#include "Platform/ClipboardOwner.h"
#include "Platform/FrontApplication.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtPasteboard.h"
#include "Platform/ScreenSleepWatcher.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tarvello {
namespace {

// A clipboard in memory. `textReads` counts how often the text was asked for, while asking for the
// count or the types leaves no trace, so a test can show that a copy was judged without its text
// being touched.
struct FakePasteboard final : Pasteboard {
    std::int64_t count = 0;
    std::optional<std::string> content;
    std::vector<std::string> offered;
    int textReads = 0;

    // The count goes up even when the text is missing or the same as before. The types are not
    // worked out from the text, so a copy of an image has to name its own.
    void copy(std::optional<std::string> text, std::vector<std::string> types = {"text/plain"}) {
        ++count;
        content = std::move(text);
        offered = std::move(types);
    }
    std::int64_t changeCount() const override { return count; }
    std::optional<std::string> text() const override {
        // text() is const in the interface, yet the asking has to be counted; the cast is allowed
        // because the fakes are created as non-const objects.
        ++const_cast<FakePasteboard*>(this)->textReads;
        return content;
    }
    std::vector<std::string> types() const override { return offered; }
};

struct FakeFront final : FrontApplication {
    std::optional<std::string> app;
    std::optional<std::string> identifier() const override { return app; }
};

struct FakeOwner final : ClipboardOwner {
    std::optional<std::string> app;
    // Every name of the owner, where the test gives them; else `app` alone.
    std::optional<ApplicationNames> named;
    // The owner as the windowing system tells owners apart, where the test gives one.
    std::optional<std::uint32_t> window;
    std::optional<std::string> application() const override { return named ? named->identifier : app; }
    // With only `app` set, the interface's own names() answers, so those tests also run the way
    // taken by an owner that does not override it.
    std::optional<ApplicationNames> names() const override { return named ? named : ClipboardOwner::names(); }
    // With `window` unset, the names are given without an id to read by.
    ClipboardOwnership ownership() const override { return {window, names()}; }
};

// Keeps the two callbacks, so a test plays the screens going to sleep by calling sleep->sleep()
// and waking by sleep->wake().
struct FakeSleep final : ScreenSleepWatcher {
    int starts = 0;
    int stops = 0;
    std::function<void()> sleep, wake;
    void start(std::function<void()> onSleep, std::function<void()> onWake) override {
        ++starts;
        sleep = std::move(onSleep);
        wake = std::move(onWake);
    }
    void stop() override {
        ++stops;
        // After stop() the callbacks are empty and calling them would throw; a test of a late
        // notice has to copy the callback first.
        sleep = wake = nullptr;
    }
};

// One call of onClip, held by value because the callback is handed references.
struct Report {
    std::string text;
    std::optional<std::string> source;
    std::vector<std::string> types;
};

// The fakes are shared with the monitor, so a test goes on changing what a running monitor sees.
class ClipboardMonitorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Timers and the waiting below need a Qt application, so it comes before any monitor.
        testing::qtTestApp();
        pasteboard = std::make_shared<FakePasteboard>();
        front = std::make_shared<FakeFront>();
        owner = std::make_shared<FakeOwner>();
        sleep = std::make_shared<FakeSleep>();
    }

    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakeFront> front;
    std::shared_ptr<FakeOwner> owner;
    std::shared_ptr<FakeSleep> sleep;
    std::vector<Report> reports;
};

// Answers at once with what the fake clipboard holds, as an owner that answers does. The tests
// change the fake clipboard only while no reading runs.
struct AnsweringReader final : ClipboardContentReader {
    explicit AnsweringReader(std::shared_ptr<FakePasteboard> from) : pasteboard(std::move(from)) {}
    std::optional<ClipboardContent> readContent(std::chrono::milliseconds) override {
        ++readings;
        // Takes the fields directly and not through text(), so `textReads` stays a count of what
        // the monitor itself asked of the pasteboard.
        return ClipboardContent{pasteboard->content, pasteboard->offered};
    }
    std::shared_ptr<FakePasteboard> pasteboard;
    // Atomic because the monitor's thread raises it while the test's thread compares it.
    std::atomic<int> readings{0};
};

// The behaviours every monitor keeps, whether it reads on the main thread (the parameter false)
// or on a thread of its own.
class ClipboardMonitorTest : public ClipboardMonitorFixture, public ::testing::WithParamInterface<bool> {
  protected:
    // `withOwner`: the windowing system can name the clipboard's owner.
    std::unique_ptr<ClipboardMonitor> makeMonitor(bool withOwner = false) {
        // With the parameter false, `reader` stays null and the monitor reads the pasteboard
        // itself, hence the `if (reader)` checks in the tests. With it true, each monitor made
        // gets a new reader, whose count starts at 0.
        if (GetParam()) reader = std::make_shared<AnsweringReader>(pasteboard);
        auto monitor = std::make_unique<ClipboardMonitor>(pasteboard, front, sleep, reader, nullptr,
                                                          withOwner ? owner : nullptr);
        // `reports` has no lock, so this relies on the callback running on the test's thread, also
        // when the reading ran on another one.
        monitor->onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                 const std::vector<std::string>& types) {
            reports.push_back({text, source, types});
        };
        return monitor;
    }
    // Waits for a reading the last poll started.
    static void settle(ClipboardMonitor& monitor) {
        // qWaitFor handles events while it waits, which lets a finished reading be delivered. The
        // 5000 ms are a ceiling, not a delay: it returns as soon as the condition holds. A failed
        // ASSERT leaves only this helper, and the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isReading(); }, 5000));
    }
    static void poll(ClipboardMonitor& monitor) {
        // A direct tick() stands for one interval of the timer, so the tests do not depend on how
        // long that is.
        monitor.tick();
        settle(monitor);
    }

    std::shared_ptr<AnsweringReader> reader;
};

TEST_P(ClipboardMonitorTest, ReportsANewCopyOnceWithItsSourceAndTypes) {
    // Copied before the monitor is made, so the count already stands at 1 when it begins to watch
    // and the first poll finds no change.
    pasteboard->copy("copied before the start");
    auto monitor = makeMonitor();
    monitor->start();
    poll(*monitor);
    EXPECT_TRUE(reports.empty()) << "content from before the monitor existed is never reported";

    front->app = "org.gnome.TextEditor";
    pasteboard->copy("hello", {"text/plain", "text/html"});
    poll(*monitor);
    // The count has not moved since the poll before, so this one must not report "hello" again.
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "hello");
    EXPECT_EQ(reports[0].source, "org.gnome.TextEditor");
    EXPECT_EQ(reports[0].types, (std::vector<std::string>{"text/plain", "text/html"}));
}

TEST_P(ClipboardMonitorTest, TheSourceIsTheClipboardsOwnerWhereItCanBeNamedElseTheFrontApplication) {
    auto monitor = makeMonitor(true);
    monitor->start();
    // Copied in the notes program; another application is in front when the copy is seen.
    owner->app = "org.example.Notes";
    // The two names differ on purpose: only the owner's may be recorded while it has one.
    front->app = "org.gnome.TextEditor";
    pasteboard->copy("meeting at noon");
    poll(*monitor);
    // Copied by a program no window of which names it.
    owner->app.reset();
    pasteboard->copy("from a helper");
    poll(*monitor);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].source, "org.example.Notes");
    EXPECT_EQ(reports[1].source, "org.gnome.TextEditor");
}

// A password manager started from a launcher's own desktop file ("appimagekit_…-KeePassXC") is
// named by that id, which no list holds; it is still known by its window class or its
// executable. A copy of an application ignored by any of its names is neither read nor
// reported; one of an application ignored by none is reported under its identifier.
TEST_P(ClipboardMonitorTest, ACopyIsLeftOutWhenAnyNameOfItsApplicationIsIgnored) {
    const std::string appImage = "appimagekit_4f2a9c-KeePassXC";
    // `owner` empty means that the clipboard's owner cannot be named, and then the name in `front`
    // is held against the ignored list instead. In the other cases one name of several is on the
    // list, each time in a different place.
    const struct {
        const char* name;
        std::optional<ApplicationNames> owner;
        std::optional<std::string> front;
        bool reported;
    } cases[] = {
        {"ignored by its desktop id",
         ApplicationNames{"org.keepassxc.KeePassXC", {"org.keepassxc.KeePassXC", "keepassxc", "KeePassXC"}},
         std::nullopt, false},
        {"ignored by the class part of its window class",
         ApplicationNames{appImage, {appImage, "keepassxc-appimage", "Keepassxc", "AppRun"}}, std::nullopt,
         false},
        {"ignored by the instance part of its window class",
         ApplicationNames{appImage, {appImage, "keepassxc", "Password Safe", "AppRun"}}, std::nullopt, false},
        {"ignored by its executable", ApplicationNames{appImage, {appImage, "vault", "Vault", "keepassxc"}},
         std::nullopt, false},
        {"ignored as the window in front", std::nullopt, "org.keepassxc.KeePassXC", false},
        {"ignored by no name",
         ApplicationNames{"appimagekit_77aa-Notes", {"appimagekit_77aa-Notes", "notes", "Notes"}},
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // The pasteboard serves all the cases, so its count of reads is set back; the reader is
        // new with each monitor.
        pasteboard->textReads = 0;
        owner->named = c.owner;
        front->app = c.front;
        // Made before the copy: each new monitor starts from the count as it stands, so the copy
        // of the case before is not seen again.
        auto monitor = makeMonitor(true);
        monitor->start();
        pasteboard->copy("correct horse battery staple");
        poll(*monitor);
        if (!c.reported) {
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(pasteboard->textReads, 0) << "the copy is never read";
            if (reader) EXPECT_EQ(reader->readings, 0) << "the copy is never read";
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        // Only the reported case gets here, and it has an owner, so `owner` can be dereferenced.
        EXPECT_EQ(reports[0].source, c.owner->identifier) << "the source is recorded as before";
    }
}

// The ignored list is the policy's as it is when the copy is seen.
TEST_P(ClipboardMonitorTest, AnApplicationLeftOffTheIgnoredListIsRecordedAgain) {
    owner->named =
        ApplicationNames{"appimagekit_4f2a9c-KeePassXC", {"appimagekit_4f2a9c-KeePassXC", "Keepassxc"}};
    auto monitor = makeMonitor(true);
    ClipPolicy policy;
    // The default list would catch "Keepassxc", as the test above shows; with an empty list the
    // same owner passes.
    policy.ignoredBundles = {};
    monitor->policy = [&policy] { return policy; };
    monitor->start();
    pasteboard->copy("kept");
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, "appimagekit_4f2a9c-KeePassXC");
}

TEST_P(ClipboardMonitorTest, SeveralCopiesWithinOnePollAreOneChange) {
    auto monitor = makeMonitor();
    monitor->start();
    pasteboard->copy("one");
    pasteboard->copy("two");
    pasteboard->copy("three");
    // The count went from 0 to 3 between two polls. The monitor compares it only for a difference,
    // so it reads once and gets the text that is there now.
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "three");
}

// With no copy made, the count stays at 0, and neither the pasteboard nor the reader may be asked
// for content.
TEST_P(ClipboardMonitorTest, UnchangedClipboardCostsOnlyTheCount) {
    auto monitor = makeMonitor();
    monitor->start();
    poll(*monitor);
    poll(*monitor);
    EXPECT_EQ(pasteboard->textReads, 0);
    if (reader) EXPECT_EQ(reader->readings, 0);
}

TEST_P(ClipboardMonitorTest, CopyWithoutTextIsConsumedSilently) {
    auto monitor = makeMonitor();
    monitor->start();
    pasteboard->copy(std::nullopt, {"image/png"});
    // The change counts as seen although there was nothing to report, so the copy after it is
    // reported alone.
    poll(*monitor);
    EXPECT_TRUE(reports.empty());
    pasteboard->copy("after the image");
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "after the image");
}

TEST_P(ClipboardMonitorTest, ChangeSeenWhileHistoryIsOffIsNeverReportedLater) {
    auto monitor = makeMonitor();
    bool enabled = false;
    // The policy is asked for anew through the callback, so flipping `enabled` takes effect
    // without a restart.
    monitor->policy = [&] {
        ClipPolicy policy;
        policy.enabled = enabled;
        return policy;
    };
    monitor->start();
    pasteboard->copy("while off");
    // This poll passes over the copy but still takes note of its count. When history is on again,
    // the next poll finds the count unchanged and has nothing to catch up on.
    poll(*monitor);
    enabled = true;
    poll(*monitor);
    EXPECT_TRUE(reports.empty());
}

TEST_P(ClipboardMonitorTest, OwnWriteIsSkippedAndTheUsersNextCopyIsNot) {
    auto monitor = makeMonitor();
    monitor->start();
    pasteboard->copy("the program's own copy");
    // Called after the write, when the count already includes it; a later copy raises the count
    // again and is seen as new.
    monitor->noteOwnWrite();
    poll(*monitor);
    EXPECT_TRUE(reports.empty());

    pasteboard->copy("the user's copy");
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "the user's copy");
}

TEST_P(ClipboardMonitorTest, OwnWritesNeverSwallowLaterUserCopies) {
    // Two own writes within one poll, and one while stopped: no credit is left over that could
    // hide the user's copies afterwards.
    auto monitor = makeMonitor();
    monitor->start();
    pasteboard->copy("own 1");
    monitor->noteOwnWrite();
    pasteboard->copy("own 2");
    monitor->noteOwnWrite();
    poll(*monitor);
    monitor->stop();
    pasteboard->copy("own while stopped");
    // Noted while no timer runs, and it still has to hold after the restart, where the poll would
    // otherwise find a moved count and report the program's own text.
    monitor->noteOwnWrite();
    monitor->start();
    poll(*monitor);
    EXPECT_TRUE(reports.empty());

    pasteboard->copy("user 1");
    poll(*monitor);
    pasteboard->copy("user 2");
    poll(*monitor);
    // Three own writes came before. Had any of them been kept as a copy still to be skipped, "user
    // 1" or "user 2" would be missing here.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].text, "user 2");
}

TEST_P(ClipboardMonitorTest, CopyMadeWhileStoppedIsReportedAfterTheRestart) {
    auto monitor = makeMonitor();
    monitor->start();
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_FALSE(monitor->isPolling());
    pasteboard->copy("while stopped");
    // A restart must not take the present count as its starting point. It moved from 0 to 1 while
    // the monitor was stopped, and that difference is what gets the copy reported.
    monitor->start();
    poll(*monitor);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "while stopped");
}

TEST_P(ClipboardMonitorTest, StartingTwiceObservesOnceAndKeepsOneTimer) {
    auto monitor = makeMonitor();
    monitor->start();
    // The second start() finds the monitor running and must not register with the sleep watcher
    // again, or one stop() would no longer undo it. The second stop() has to be just as empty.
    monitor->start();
    EXPECT_EQ(sleep->starts, 1);
    EXPECT_TRUE(monitor->isPolling());
    monitor->stop();
    EXPECT_EQ(sleep->stops, 1);
    monitor->stop();
    EXPECT_EQ(sleep->stops, 1);
}

TEST_P(ClipboardMonitorTest, RestsWhileTheScreensSleepAndPollsAtOnceOnWaking) {
    auto monitor = makeMonitor();
    monitor->start();
    // Sleeping ends the polling but not the running: the monitor has to remember that it was
    // started to know whether waking should poll again.
    sleep->sleep();
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_FALSE(monitor->isPolling());

    pasteboard->copy("copied before the screens slept");
    sleep->wake();
    // Only settle() and no poll(): the reading has to come from the wake callback itself.
    settle(*monitor);
    ASSERT_EQ(reports.size(), 1u) << "a waking poll runs at once, not one interval later";
    EXPECT_TRUE(monitor->isPolling());
}

TEST_P(ClipboardMonitorTest, WakingAfterAStopStartsNothing) {
    auto monitor = makeMonitor();
    monitor->start();
    // Copied before stop() clears it, to play a waking notice that arrives after the monitor was
    // stopped. The monitor has to notice that it no longer runs.
    auto wake = sleep->wake;
    monitor->stop();
    pasteboard->copy("x");
    wake();
    settle(*monitor);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(monitor->isPolling());
}

TEST_P(ClipboardMonitorTest, TimerPollsOnTheEventLoop) {
    auto monitor = makeMonitor();
    monitor->start();
    pasteboard->copy("polled");
    // No tick() here: only the monitor's own timer, run by the event loop inside qWaitFor, can
    // bring the report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
}

// Runs each test above twice, with the parameter false and then true, and names the runs after the
// thread that reads.
INSTANTIATE_TEST_SUITE_P(Reading, ClipboardMonitorTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnItsOwnThread" : "OnTheMainThread";
                         });

// A reader on another thread whose owner answers when the test says so: each reading waits for
// the next answer given, or, when `honoursLimit`, gives nothing once its limit has passed.
struct WaitingReader final : ClipboardContentReader {
    std::optional<ClipboardContent> readContent(std::chrono::milliseconds limit) override {
        std::unique_lock lock(mutex);
        // Raised before the wait, so a test that sees the new number knows that a reading is under
        // way and not yet answered.
        ++started;
        // Set under the same lock as `started`: once a test has seen the reading counted, its
        // limit is there to compare.
        lastLimit = limit;
        // Checked before waiting as well as after each wake-up, so an answer given before the
        // reading began is not missed and a wake-up without one does not end the wait.
        const auto answered = [this] { return !answers.empty(); };
        if (honoursLimit) {
            // False only when the limit passed with the queue still empty, which is the owner that
            // never answers.
            if (!changed.wait_for(lock, limit, answered)) return std::nullopt;
        } else {
            // Has no end of its own. A test that leaves a reading here needs an answer before the
            // monitor can end, which TearDown() gives.
            changed.wait(lock, answered);
        }
        auto answer = std::move(answers.front());
        // Each answer serves one reading, in the order given; a test that expects two readings has
        // to give two.
        answers.pop_front();
        return answer;
    }

    void answer(std::optional<ClipboardContent> content) {
        std::lock_guard lock(mutex);
        // With no reading waiting, the answer stays queued and the next reading takes it at once.
        // Several tests use this and answer before they copy.
        answers.push_back(std::move(content));
        changed.notify_all();
    }
    void answer(const std::string& text, std::vector<std::string> types = {"text/plain"}) {
        answer(ClipboardContent{text, std::move(types)});
    }
    int readingsStarted() {
        std::lock_guard lock(mutex);
        return started;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::optional<ClipboardContent>> answers;
    bool honoursLimit = false;
    int started = 0;
    std::chrono::milliseconds lastLimit{0};
};

class ClipboardMonitorReadingTest : public ClipboardMonitorFixture {
  protected:
    void SetUp() override {
        ClipboardMonitorFixture::SetUp();
        reader = std::make_shared<WaitingReader>();
        // No owner is given, so the source in these tests is the application in front.
        monitor = std::make_unique<ClipboardMonitor>(pasteboard, front, sleep, reader);
        monitor->onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                 const std::vector<std::string>& types) {
            reports.push_back({text, source, types});
        };
        monitor->start();
    }
    void TearDown() override {
        // A reading still waiting gives up so that the monitor can end.
        reader->answer(std::nullopt);
        // Ended here, while the fakes and `reports` that its callback uses still exist. A test
        // that has already ended the monitor leaves a null pointer, and this does nothing.
        monitor.reset();
    }

    bool readingEnds() {
        return QTest::qWaitFor([&] { return !monitor->isReading(); }, 5000);
    }
    bool readingsStart(int count) {
        // Waits for the exact number, so if one reading too many has already begun, this runs into
        // its time limit and fails.
        return QTest::qWaitFor([&] { return reader->readingsStarted() == count; }, 5000);
    }
    std::vector<std::string> reportedTexts() const {
        std::vector<std::string> texts;
        for (const auto& report : reports)
            texts.push_back(report.text);
        return texts;
    }

    std::shared_ptr<WaitingReader> reader;
    std::unique_ptr<ClipboardMonitor> monitor;
};

TEST_F(ClipboardMonitorReadingTest, TheMainThreadRunsOnWhileTheOwnerKeepsTheReadingWaiting) {
    front->app = "org.gnome.TextEditor";
    pasteboard->copy("slow to come");
    monitor->tick();
    ASSERT_TRUE(readingsStart(1));
    EXPECT_EQ(pasteboard->textReads, 0) << "the main thread never asks the clipboard for the content";
    EXPECT_EQ(reader->lastLimit, ClipboardMonitor::readLimit);

    // Events go on being handled while the owner says nothing.
    bool timerRan = false;
    // The short timer can fire only if the event loop is free, so it shows that the waiting
    // reading does not hold up the main thread.
    QTimer::singleShot(10, [&] { timerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 5000));
    EXPECT_TRUE(monitor->isReading());
    EXPECT_TRUE(reports.empty());

    front->app = "org.kde.konsole"; // in front by the time the owner answers
    reader->answer("slow to come", {"text/plain", "text/html"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "slow to come");
    EXPECT_EQ(reports[0].source, "org.gnome.TextEditor") << "the application in front when the copy was seen";
    EXPECT_EQ(reports[0].types, (std::vector<std::string>{"text/plain", "text/html"}));
}

TEST_F(ClipboardMonitorReadingTest, AnOwnerThatNeverAnswersCostsOneSkippedCopy) {
    // With nothing queued, the reading ends by itself at its limit and gives no content.
    reader->honoursLimit = true;
    pasteboard->copy("never handed over");
    monitor->tick();
    ASSERT_TRUE(readingEnds());
    EXPECT_TRUE(reports.empty());

    // Queued before the copy, so this reading gets its answer at once. That it is reported shows
    // that the failed one left nothing blocked.
    reader->answer("the next copy");
    pasteboard->copy("the next copy");
    monitor->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
    EXPECT_EQ(reportedTexts(), (std::vector<std::string>{"the next copy"}));
}

// A copy while a reading waits: one reading at a time, the later copy read after it, and the
// earlier reading (which may have met either content) never reported.
TEST_F(ClipboardMonitorReadingTest, ACopyDuringAReadingIsReadAfterItAndReportedOnce) {
    // The owner may hand over the old or the new text to a reading that overlaps a copy. Both are
    // tried, since the monitor cannot tell which it got and has to drop the first reading either
    // way.
    for (const std::string firstAnswer : {"first", "second"}) {
        SCOPED_TRACE(firstAnswer);
        reports.clear();
        // The reader serves both rounds, so readings are counted from here: the second round
        // starts at 2 and expects 3 and then 4.
        const int before = reader->readingsStarted();
        pasteboard->copy("first");
        monitor->tick();
        ASSERT_TRUE(readingsStart(before + 1));
        pasteboard->copy("second");
        monitor->tick();
        monitor->tick();
        // Gives a second reading that should not exist time to show itself; without the pause the
        // check below could pass too early.
        QTest::qWait(50);
        EXPECT_EQ(reader->readingsStarted(), before + 1) << "no second reading while one runs";

        reader->answer(firstAnswer);
        // The test calls no tick() between the answer and this wait: the copy that came in
        // meanwhile has to be picked up without its help.
        ASSERT_TRUE(readingsStart(before + 2));
        reader->answer("second");
        ASSERT_TRUE(readingEnds());
        // One more poll at an unchanged count shows that "second" is not read or reported again.
        monitor->tick();
        QTest::qWait(50);
        EXPECT_EQ(reportedTexts(), (std::vector<std::string>{"second"}));
        EXPECT_EQ(reader->readingsStarted(), before + 2);
    }
}

TEST_F(ClipboardMonitorReadingTest, TheProgramsOwnWriteDuringAReadingIsNeverReported) {
    pasteboard->copy("the user's copy");
    monitor->tick();
    ASSERT_TRUE(readingsStart(1));
    pasteboard->copy("the user's second copy");
    monitor->tick();
    pasteboard->copy("the program's own copy");
    // The count is now 3: the reading under way began at 1, and the copy at 2 was waiting its
    // turn. Noting the write at 3 has to cancel both, since the clipboard now holds the program's
    // text.
    monitor->noteOwnWrite();
    reader->answer("the program's own copy"); // the owner answered only after the program's write
    ASSERT_TRUE(readingEnds());
    monitor->tick();
    QTest::qWait(50);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(reader->readingsStarted(), 1) << "the copy it replaced is not read any more";

    // A later copy goes through as usual, so cancelling the earlier ones did not leave the monitor
    // closed.
    reader->answer("the user's third copy");
    pasteboard->copy("the user's third copy");
    monitor->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
    EXPECT_EQ(reportedTexts(), (std::vector<std::string>{"the user's third copy"}));
}

TEST_F(ClipboardMonitorReadingTest, HistoryTurnedOffDuringAReadingConsumesTheCopy) {
    bool enabled = true;
    monitor->policy = [&] {
        ClipPolicy policy;
        policy.enabled = enabled;
        return policy;
    };
    pasteboard->copy("copied while on");
    monitor->tick();
    ASSERT_TRUE(readingsStart(1));
    // Switched off after the reading began, so the check made when the copy was seen had passed.
    // The policy has to be asked again once the content arrives.
    enabled = false;
    reader->answer("copied while on");
    ASSERT_TRUE(readingEnds());
    // Switched on again to tell a copy that was used up from one only put off: the next poll must
    // start no reading.
    enabled = true;
    monitor->tick();
    QTest::qWait(50);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(reader->readingsStarted(), 1);
}

TEST_F(ClipboardMonitorReadingTest, ACopyWhoseReadingOutlivedAStopIsReadAgainAfterTheRestart) {
    pasteboard->copy("copied just before the stop");
    monitor->tick();
    ASSERT_TRUE(readingsStart(1));
    // Unlike history being turned off, a stop must not use up the copy. The running reading is
    // dropped, and the count it was for stays unreported.
    monitor->stop();
    reader->answer("copied just before the stop");
    ASSERT_TRUE(readingEnds());
    EXPECT_TRUE(reports.empty()) << "a stopped monitor reports nothing";

    // The old reading took the first answer, so the reading after the restart needs another.
    reader->answer("copied just before the stop");
    monitor->start();
    monitor->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
    EXPECT_EQ(reportedTexts(), (std::vector<std::string>{"copied just before the stop"}));
}

TEST_F(ClipboardMonitorReadingTest, ACopyWithoutTextIsConsumedSilently) {
    reader->answer(ClipboardContent{std::nullopt, {"image/png"}});
    pasteboard->copy(std::nullopt, {"image/png"});
    monitor->tick();
    // Waiting for the start first makes the next wait meaningful: otherwise it could pass because
    // no reading had begun.
    ASSERT_TRUE(readingsStart(1));
    ASSERT_TRUE(readingEnds());
    monitor->tick();
    QTest::qWait(50);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(reader->readingsStarted(), 1);
}

TEST_F(ClipboardMonitorReadingTest, EndingTheMonitorDuringAReadingReportsNothingLater) {
    // Needed here because the monitor waits for its reading when it ends, and the only answer
    // comes after that; without a limit the reset below would never return.
    reader->honoursLimit = true;
    pasteboard->copy("read while the monitor ends");
    monitor->tick();
    ASSERT_TRUE(readingsStart(1));
    monitor.reset(); // waits at most the limit for the reading
    // Goes into a queue that no reading takes from any more. The pause after it would let a report
    // that was still on its way arrive.
    reader->answer("too late");
    QTest::qWait(50);
    EXPECT_TRUE(reports.empty());
}

// A reader that tells owners apart: each reading gives the next reading the test put in, and
// the owners it was asked to read are kept.
struct OwnerReader final : ClipboardContentReader {
    std::optional<ClipboardContent> readContent(std::chrono::milliseconds) override {
        // Marks the test as failed but does not end it, so the monitor still gets an answer and
        // can finish.
        ADD_FAILURE() << "read without naming the owner whose names were checked";
        return std::nullopt;
    }
    ClipboardReading readContentOf(std::uint32_t owner, std::chrono::milliseconds limit) override {
        std::lock_guard lock(mutex);
        asked.push_back(owner);
        limits.push_back(limit);
        // An asking beyond those planned gets an empty reading instead of waiting. It is already
        // in `asked` and `limits` by then, so a test still notices it.
        if (answers.empty()) return {};
        ClipboardReading answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    std::vector<std::uint32_t> owners() {
        std::lock_guard lock(mutex);
        // Gives a copy made under the lock, so the test can compare it while another reading is
        // being recorded.
        return asked;
    }

    std::vector<std::chrono::milliseconds> givenLimits() {
        std::lock_guard lock(mutex);
        return limits;
    }

    std::mutex mutex;
    std::deque<ClipboardReading> answers;
    // Entry by entry in step with `limits`: the same position in both belongs to the same reading.
    std::vector<std::uint32_t> asked;
    std::vector<std::chrono::milliseconds> limits;
};

// An owner that answered nothing in time may only be slow (a program under load): it is asked
// again, twice at most, each time given longer; its copy is recorded once it answers.
TEST_F(ClipboardMonitorFixture, AnOwnerThatAnsweredLateIsAskedAgainGivenLonger) {
    using std::chrono::milliseconds;
    // No content, no other owner met, but the time ran out. That last mark is what makes the
    // monitor ask again.
    const ClipboardReading late{std::nullopt, false, true};
    const ClipboardReading answered{ClipboardContent{"slow to come", {"text/plain"}}, false};
    const struct {
        const char* name;
        std::vector<ClipboardReading> answers;
        std::vector<std::string> reported;
    } cases[] = {
        {"answers at the second try", {late, answered}, {"slow to come"}},
        {"answers at the last try", {late, late, answered}, {"slow to come"}},
        {"never answers", {late, late, late, answered}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto reader = std::make_shared<OwnerReader>();
        reader->answers.assign(c.answers.begin(), c.answers.end());
        ClipboardMonitor monitor(pasteboard, front, sleep, reader, nullptr, owner);
        monitor.onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                const std::vector<std::string>& types) {
            reports.push_back({text, source, types});
        };
        // Started before the copy, since the pasteboard is kept between the cases and its count
        // goes on rising.
        monitor.start();
        owner->window = 7;
        owner->named = ApplicationNames{"org.gnome.TextEditor", {"org.gnome.TextEditor"}};
        pasteboard->copy("slow to come");
        monitor.tick();
        // One tick() covers all the tries: the monitor has to count as reading until the last one
        // is over, or this wait would end after the first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isReading(); }, 5000));
        std::vector<std::string> texts;
        for (const auto& report : reports)
            texts.push_back(report.text);
        EXPECT_EQ(texts, c.reported);
        // The limits in the order they should be given: the usual one, then the two longer ones
        // for the repeated tries.
        const std::vector<milliseconds> all{ClipboardMonitor::readLimit, ClipboardMonitor::retryLimits[0],
                                            ClipboardMonitor::retryLimits[1]};
        // The case that never answers has 4 readings queued but may use only 3. The fourth would
        // succeed, so a monitor that asked once too often would report a text and fail. The case
        // answered at the second try uses 2.
        const std::size_t readings = std::min(c.answers.size(), all.size());
        EXPECT_EQ(reader->givenLimits(), std::vector<milliseconds>(all.begin(), all.begin() + readings));
        // Nothing more is asked of it until it copies again.
        monitor.tick();
        // Giving up uses up the copy as well: the count has not moved, so this poll asks nothing.
        EXPECT_EQ(reader->givenLimits().size(), readings);
    }
}

// Without a reader of its own, the monitor asks the clipboard for the types first: a copy marked
// private is never asked for its text.
TEST_F(ClipboardMonitorFixture, ACopyMarkedPrivateIsNeverAskedForItsTextOnTheMainThread) {
    ClipboardMonitor monitor(pasteboard, front, sleep);
    monitor.onClip = [this](const std::string& text, const std::optional<std::string>& source,
                            const std::vector<std::string>& types) { reports.push_back({text, source, types}); };
    monitor.start();
    for (const char* marker : {"x-kde-passwordManagerHint", "org.nspasteboard.ConcealedType"}) {
        SCOPED_TRACE(marker);
        // The copy offers plain text next to the mark, so only the mark can be what keeps the text
        // from being asked for.
        pasteboard->copy("hunter2 is my password", {"text/plain", marker});
        monitor.tick();
        EXPECT_EQ(pasteboard->textReads, 0);
        EXPECT_TRUE(reports.empty());
    }
    pasteboard->copy("meeting at noon");
    monitor.tick();
    // The number runs on from the private copies, so 1 means that they added none.
    EXPECT_EQ(pasteboard->textReads, 1);
    ASSERT_EQ(reports.size(), 1u);
}

// The content is read from the owner whose names were checked: a reading that met another
// owner (one that took the clipboard after the check) reports nothing, and the next poll checks
// the owner again though the count did not move, so that an ignored program's copy stays unread.
TEST_F(ClipboardMonitorFixture, AReadingThatMetAnotherOwnerIsDroppedAndTheNewerOwnerChecked) {
    // `read` says whether the newer owner's content may be asked for; the two cases differ only in
    // whether one of its names is on the ignored list.
    const struct {
        const char* name;
        ApplicationNames newer;
        bool read;
    } cases[] = {
        {"a password manager took the clipboard",
         ApplicationNames{"org.keepassxc.KeePassXC", {"org.keepassxc.KeePassXC", "KeePassXC"}}, false},
        {"an ordinary program took it", ApplicationNames{"org.example.Notes", {"org.example.Notes", "Notes"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto reader = std::make_shared<OwnerReader>();
        // The first reading meets another owner and brings no content; the second holds what the
        // newer owner would give. When that one is ignored, the second answer has to stay unused.
        reader->answers.push_back({std::nullopt, true});
        reader->answers.push_back({ClipboardContent{"the newer owner's text", {"text/plain"}}, false});
        ClipboardMonitor monitor(pasteboard, front, sleep, reader, nullptr, owner);
        monitor.onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                const std::vector<std::string>& types) {
            reports.push_back({text, source, types});
        };
        monitor.start();
        // The id and the names are set together, as the check and the reading must concern the
        // same owner.
        owner->window = 7;
        owner->named = ApplicationNames{"org.gnome.TextEditor", {"org.gnome.TextEditor"}};
        pasteboard->copy("copied in the editor");
        monitor.tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isReading(); }, 5000));
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(reader->owners(), std::vector<std::uint32_t>{7}) << "read from the owner checked";

        // The owner changes without a call of copy(), so the count stays as it was. This poll can
        // act only because the dropped reading left the copy open.
        owner->window = 9;
        owner->named = c.newer;
        monitor.tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isReading(); }, 5000));
        if (!c.read) {
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(reader->owners(), std::vector<std::uint32_t>{7}) << "the newer owner was read";
            continue;
        }
        // 7 was asked first and dropped, 9 was asked after its own names had been checked.
        EXPECT_EQ(reader->owners(), (std::vector<std::uint32_t>{7, 9}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text, "the newer owner's text");
        // The source belongs to the owner whose text was read, not to the editor that was checked
        // first.
        EXPECT_EQ(reports[0].source, c.newer.identifier);
    }
}

// QClipboard on the offscreen platform: the count is our own, raised by dataChanged.
TEST(QtPasteboardTest, CountsChangesAndSkipsTheProgramsOwnWrite) {
    testing::qtTestApp();
    auto pasteboard = std::make_shared<QtPasteboard>();
    // The monitor takes null for the front application and the sleep watcher; the report at the
    // end then has no source.
    ClipboardMonitor monitor(pasteboard, nullptr, nullptr);
    std::vector<Report> reports;
    monitor.onClip = [&](const std::string& text, const std::optional<std::string>& source,
                         const std::vector<std::string>& types) {
        reports.push_back({text, source, types});
    };
    monitor.start();

    const auto before = pasteboard->changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("own copy"));
    // Noted straight after the write, before any events are handled, so the count has to include
    // the write by now.
    monitor.noteOwnWrite();
    EXPECT_GT(pasteboard->changeCount(), before);
    // Lets a change notice that is still queued arrive before the poll. If it raised the count
    // once more, the own copy would be reported and the test would fail.
    QCoreApplication::processEvents();
    monitor.tick();
    EXPECT_TRUE(reports.empty());

    // A copy marked private is seen by its types and never read.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("hunter2 is my password"));
    // The mark is an extra format next to the text. Its content plays no part in the types the
    // monitor looks at.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data);
    monitor.tick();
    EXPECT_TRUE(reports.empty());

    data = new QMimeData;
    data->setText(QStringLiteral("user copy"));
    data->setHtml(QStringLiteral("<b>user copy</b>"));
    QGuiApplication::clipboard()->setMimeData(data);
    monitor.tick();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "user copy");
    EXPECT_EQ(reports[0].source, std::nullopt);
    // Looks for the one type instead of comparing the whole list, since its order and any further
    // formats do not matter here.
    EXPECT_NE(std::find(reports[0].types.begin(), reports[0].types.end(), "text/html"), reports[0].types.end());
}

} // namespace
} // namespace tarvello
