/*
 * Checks what one copy action does to the clipboard, first against fakes and then together with a
 * real clipboard monitor. A copy writes the text, marks the resulting change count as the
 * program's own and, for concealed text, schedules a clear that acts only while that text is still
 * the newest content. With the fakes a test fires the delayed clear by hand. The later tests give
 * copier and monitor one shared count, so a poll has to tell own writes from the user's.
 */
#include "Shell/ClipboardCopier.h"

#include "Clipboard/ClipboardMonitor.h"
#include "Platform/Pasteboard.h"
#include "Shell/MonitorOwnCopyMarker.h"
#include "TarvelloApp/Shell/ShellFakes.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Extras = std::map<std::string, std::string>;

class ClipboardCopierTest : public ::testing::Test {
protected:
    void SetUp() override { marker->pasteboard = pasteboard.get(); }

    std::shared_ptr<fakes::Pasteboard> pasteboard = std::make_shared<fakes::Pasteboard>();
    std::shared_ptr<fakes::Marker> marker = std::make_shared<fakes::Marker>();
    std::shared_ptr<fakes::Scheduler> scheduler = std::make_shared<fakes::Scheduler>();
    // Declared last because members are built in this order and the copier needs the three fakes
    // ready.
    ClipboardCopier copier{pasteboard, marker, scheduler};
};

TEST_F(ClipboardCopierTest, PlainCopyWritesTheTextMarksThatWriteAndIsNeverCleared) {
    // Starting from 41 makes the expected mark 42, so a mark taken before the write had raised the
    // count could not match.
    pasteboard->count = 41;
    copier.copy("3.14", false);
    EXPECT_EQ(pasteboard->text, "3.14");
    EXPECT_TRUE(pasteboard->extras.empty());
    // The mark names the count of this very write.
    EXPECT_EQ(marker->marks, (std::vector<std::int64_t>{42}));
    EXPECT_TRUE(scheduler->pending.empty());
}

TEST_F(ClipboardCopierTest, ConcealedCopyCarriesThePasswordMarkersAndIsClearedAfter60sWhenUntouched) {
    copier.copy("s3cret-Pa55", true);
    EXPECT_EQ(pasteboard->text, "s3cret-Pa55");
    EXPECT_EQ(pasteboard->extras,
              (Extras{{"x-kde-passwordManagerHint", "secret"}, {"org.nspasteboard.ConcealedType", ""}}));
    ASSERT_EQ(scheduler->pending.size(), 1u);
    EXPECT_EQ(scheduler->pending.front().delay, std::chrono::milliseconds(60000));

    scheduler->fireNext();
    EXPECT_EQ(pasteboard->clears, 1);
    EXPECT_FALSE(pasteboard->text);
    // The clear is the program's own change too.
    EXPECT_EQ(marker->marks, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(ClipboardCopierTest, ConcealedCopyIsLeftAloneWhenSomethingElseWasCopiedSince) {
    copier.copy("s3cret-Pa55", true);
    pasteboard->userCopies("meeting notes");
    scheduler->fireNext();
    EXPECT_EQ(pasteboard->clears, 0);
    EXPECT_EQ(pasteboard->text, "meeting notes");
}

TEST_F(ClipboardCopierTest, EachConcealedCopyKeepsItsOwnClear) {
    copier.copy("first-Pa55word", true);
    copier.copy("second-Pa55word", true);
    // The second copy neither cancels nor replaces the first one's clear. Each clear judges only
    // its own write, so firing both in order clears once.
    ASSERT_EQ(scheduler->pending.size(), 2u);
    scheduler->fireNext(); // the first password is no longer the newest content
    EXPECT_EQ(pasteboard->clears, 0);
    EXPECT_EQ(pasteboard->text, "second-Pa55word");
    scheduler->fireNext();
    EXPECT_EQ(pasteboard->clears, 1);
}

TEST_F(ClipboardCopierTest, AConcealedCopyFollowedByAPlainOwnCopyIsNotCleared) {
    copier.copy("s3cret-Pa55", true);
    copier.copy("42", false);
    // The plain copy scheduled nothing, so this is the concealed copy's clear, which must treat
    // even the program's own later write as newer content.
    scheduler->fireNext();
    EXPECT_EQ(pasteboard->text, "42");
}

TEST(ClipboardCopier, WorksWithoutAClipboardHistory) {
    auto pasteboard = std::make_shared<fakes::Pasteboard>();
    // Marker and scheduler are both null here, and the copy below is concealed so that it also
    // reaches the step that would schedule a clear.
    ClipboardCopier copier(pasteboard, nullptr, nullptr);
    copier.copy("plain", true);
    EXPECT_EQ(pasteboard->text, "plain");
}

// The clipboard as both the history and the program's own writes see it: one count.
struct SharedPasteboard final : Pasteboard, PasteboardWriter {
    std::int64_t count = 0;
    std::optional<std::string> content;

    std::int64_t changeCount() const override { return count; }
    std::optional<std::string> text() const override { return content; }
    std::vector<std::string> types() const override { return {"text/plain"}; }
    void writeText(const std::string& value, const std::map<std::string, std::string>&) override {
        ++count;
        content = value;
    }
    void clear() override {
        ++count;
        content.reset();
    }
};

class OwnCopiesInTheHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qtTestApp();
        monitor = std::make_shared<ClipboardMonitor>(pasteboard, nullptr, nullptr);
        monitor->onClip = [this](const std::string& text, const std::optional<std::string>&,
                                 const std::vector<std::string>&) { recorded.push_back(text); };
    }

    std::shared_ptr<SharedPasteboard> pasteboard = std::make_shared<SharedPasteboard>();
    std::shared_ptr<ClipboardMonitor> monitor;
    std::vector<std::string> recorded;
};

// The own copies raise the count to 1 and 2, but the single poll sees just one change. Marks kept
// as a number of changes to skip would leave one skip over, and the user's copy at count 3 would
// be lost; marks that name a count cannot do that.
TEST_F(OwnCopiesInTheHistoryTest, TwoOwnCopiesWithinOnePollLeaveTheUsersNextCopyRecorded) {
    ClipboardCopier copier(pasteboard, std::make_shared<MonitorOwnCopyMarker>(monitor), nullptr);
    copier.copy("first", false);
    copier.copy("second", false);
    monitor->tick(); // both own copies seen as one change
    pasteboard->writeText("the user's copy", {});
    monitor->tick();
    EXPECT_EQ(recorded, (std::vector<std::string>{"the user's copy"}));
}

// Stopped here means that no tick() runs between the writes. The first poll finds count 3, above
// the own marks 1 and 2, so the user's text is recorded, and so is count 4.
TEST_F(OwnCopiesInTheHistoryTest, OwnCopiesWhileTheMonitorIsStoppedDoNotSwallowLaterCopies) {
    ClipboardCopier copier(pasteboard, std::make_shared<MonitorOwnCopyMarker>(monitor), nullptr);
    copier.copy("own one", false);
    copier.copy("own two", false);
    pasteboard->writeText("user one", {});
    monitor->tick();
    pasteboard->writeText("user two", {});
    monitor->tick();
    EXPECT_EQ(recorded, (std::vector<std::string>{"user one", "user two"}));
}

TEST_F(OwnCopiesInTheHistoryTest, AnOwnCopyIsNeverRecordedEvenWhenPolledAtOnce) {
    ClipboardCopier copier(pasteboard, std::make_shared<MonitorOwnCopyMarker>(monitor), nullptr);
    for (int i = 0; i < 3; ++i) {
        copier.copy("own " + std::to_string(i), false);
        monitor->tick();
    }
    EXPECT_TRUE(recorded.empty());
}

TEST_F(OwnCopiesInTheHistoryTest, MarksGoNowhereOnceTheMonitorIsGone) {
    MonitorOwnCopyMarker marker(monitor);
    monitor.reset();
    marker.noteOwnWrite(); // no crash, nothing to mark
    // Returning from the call above is the whole check, as there is no state left to compare.
    SUCCEED();
}

} // namespace
} // namespace tarvello
