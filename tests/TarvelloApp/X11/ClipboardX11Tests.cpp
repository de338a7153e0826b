// The clipboard monitor against a real X server: copies made by another X client, the
// program's own copies, an owner that never answers, and the application a copy came from. The monitor
// runs both ways: reading on the main thread through QClipboard, and on a thread of its own
// through its own X11 connection (as the program does on X11).

#include "Clipboard/ClipPolicy.h"
#include "Clipboard/ClipStore.h"
#include "Clipboard/ClipboardMonitor.h"
#include "Platform/QtPasteboard.h"
#include "Platform/X11ClipboardOwner.h"
#include "Platform/X11ClipboardTextReader.h"
#include "Platform/X11Connection.h"
#include "Platform/X11FrontApplication.h"
#include "Support/Date.h"
#include "Support/RandomSource.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/ProcessMemory.h"
#include "TarvelloApp/X11/X11TestSupport.h"
#include "TarvelloApp/X11/XcbClipboardOwnerProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace tarvello {
namespace {

struct Report {
    std::string text;
    std::optional<std::string> source;
    std::vector<std::string> types;
};

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The parameter: whether the content is read on a thread of its own.
class ClipboardX11Test : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        pasteboard = std::make_shared<QtPasteboard>();
        std::shared_ptr<ClipboardContentReader> reader;
        if (GetParam()) reader = X11ClipboardTextReader::forThisSession();
        monitor = std::make_unique<ClipboardMonitor>(pasteboard, X11FrontApplication::create(), nullptr,
                                                     std::move(reader), nullptr, X11ClipboardOwner::create());
        // Records like the application does: the monitor reports, the history decides.
        monitor->onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                 const std::vector<std::string>& types) {
            reports.push_back({text, source, types});
            outcomes.push_back(history.record(text, source, types, Date(1.7e9), ClipPolicy(), random));
        };
        monitor->start();
    }

    std::shared_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::vector<Report> reports;
    ClipStore history;
    std::vector<RecordOutcome> outcomes;
    SeededRandomSource random{7};

    // Waits until the clipboard's change after `countBefore` reached the program, has the
    // monitor see it (unless its timer did first) and waits for its reading to end: whatever
    // that change reports has been reported then.
    void seenAndSettled(std::int64_t countBefore) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pasteboard->changeCount() > countBefore; }, testing::waitLimitMs));
        monitor->tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->isReading(); }, testing::waitLimitMs));
    }

    std::vector<std::string> recorded() const {
        std::vector<std::string> texts;
        for (const auto& item : history.items)
            texts.push_back(item.text);
        return texts;
    }
};

TEST_P(ClipboardX11Test, CopyByAnotherClientIsRecordedOnceWithItsTypes) {
    testing::ClipboardOwnerProcess owner(
        {QStringLiteral("copied in another program"), QStringLiteral("text/html=<b>copied</b>")});
    ASSERT_TRUE(owner.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    monitor->tick();
    monitor->tick();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "copied in another program");
    EXPECT_TRUE(contains(reports[0].types, "text/plain"));
    // Read on its own connection, only the types the history acts on are named.
    EXPECT_EQ(contains(reports[0].types, "text/html"), !GetParam());
    EXPECT_FALSE(contains(reports[0].types, "TARGETS"));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"copied in another program"}));
}

// A copy marked private is never read, so never reported: its text never enters the program.
TEST_P(ClipboardX11Test, CopyMarkedByAPasswordManagerIsNotRecorded) {
    const auto countBefore = pasteboard->changeCount();
    testing::ClipboardOwnerProcess owner(
        {QStringLiteral("an ordinary sentence"), QStringLiteral("x-kde-passwordManagerHint=secret")});
    ASSERT_TRUE(owner.ready());
    seenAndSettled(countBefore);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(outcomes.empty());
}

TEST_P(ClipboardX11Test, OwnCopyIsNeverReported) {
    // Qt claims the clipboard with the time of the last event it saw: an older claim than the
    // last owner's would be ignored.
    ASSERT_TRUE(testing::qtTimeUpToDate());
    QGuiApplication::clipboard()->setText(QStringLiteral("written by the program"));
    monitor->noteOwnWrite();
    // The server's notice of our own ownership arrives later; it must not count as a copy.
    ASSERT_TRUE(testing::qtCaughtUp());
    monitor->tick();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("written by the program"));
}

TEST_P(ClipboardX11Test, OwnCopyRightAfterThePreviousOwnerQuitIsNotReported) {
    testing::ClipboardOwnerProcess owner({QStringLiteral("from the other program")});
    ASSERT_TRUE(owner.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    // The owner quits and the program writes before the server's notice of that is handled.
    owner.quit();
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(testing::waitUntil([&] { return other.clipboardOwner() == XCB_WINDOW_NONE; }))
        << "the server never let the owner go";
    QGuiApplication::clipboard()->setText(QStringLiteral("written by the program"));
    monitor->noteOwnWrite();
    ASSERT_TRUE(testing::qtCaughtUp());
    monitor->tick();
    EXPECT_EQ(reports.size(), 1u);
}

// The user copies in one window and is in another by the time the copy is seen: the copy
// comes from the program owning the clipboard, whichever window is in front.
TEST_P(ClipboardX11Test, ACopyComesFromTheProgramOwningTheClipboardNotTheWindowInFront) {
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    other.makeActiveWindow("otherapp", "Otherapp", 0);
    const auto countBefore = pasteboard->changeCount();
    testing::ClipboardOwnerProcess passwordManager(
        {QStringLiteral("correct horse battery staple"), QStringLiteral("--window-class=KeePassXC")});
    ASSERT_TRUE(passwordManager.ready());
    // The password manager's copy is left out unread, however the window in front is named.
    seenAndSettled(countBefore);
    EXPECT_TRUE(reports.empty());

    // An ordinary program's copy is kept while the password manager is merely in front.
    other.makeActiveWindow("keepassxc", "KeePassXC", 0);
    testing::ClipboardOwnerProcess editor(
        {QStringLiteral("meeting at noon"), QStringLiteral("--window-class=Texteditor")});
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, "Texteditor");
    EXPECT_EQ(recorded(), std::vector<std::string>{"meeting at noon"});
    other.clearActiveWindow();
}

// A password manager started from a launcher's desktop file of its own
// ("appimagekit_4f2a9c-KeePassXC.desktop", as AppImage launchers write) is named by that id,
// which no list holds; its window class Keepassxc is on the list, so its copy is left out. Another
// program launched alike is recorded under its desktop id, as before.
TEST_P(ClipboardX11Test, ACopyOfAProgramIgnoredByItsWindowClassIsLeftOutWhateverItsDesktopId) {
    const auto countBefore = pasteboard->changeCount();
    testing::ClipboardOwnerProcess passwordManager(
        {QStringLiteral("correct horse battery staple"), QStringLiteral("--window-class=Keepassxc")},
        QStringLiteral("/home/ann/.local/share/applications/appimagekit_4f2a9c-KeePassXC.desktop"));
    ASSERT_TRUE(passwordManager.ready());
    ASSERT_EQ(X11ClipboardOwner::create()->application(), "appimagekit_4f2a9c-KeePassXC");
    seenAndSettled(countBefore);
    EXPECT_TRUE(reports.empty());

    testing::ClipboardOwnerProcess notes(
        {QStringLiteral("meeting at noon"), QStringLiteral("--window-class=Notes")},
        QStringLiteral("/home/ann/.local/share/applications/appimagekit_77aa-Notes.desktop"));
    ASSERT_TRUE(notes.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    ASSERT_EQ(reports.size(), 1u) << "the password manager's copy was reported";
    EXPECT_EQ(reports[0].source, "appimagekit_77aa-Notes");
    EXPECT_EQ(recorded(), std::vector<std::string>{"meeting at noon"});
}

// A program without a window of its own names no application: the one in front is taken.
TEST_P(ClipboardX11Test, ACopyByAProgramWithoutWindowsComesFromTheWindowInFront) {
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    other.makeActiveWindow("editor", "Editor", 0);
    testing::ClipboardOwnerProcess owner({QStringLiteral("copied without a window")});
    ASSERT_TRUE(owner.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    EXPECT_EQ(reports[0].source, "Editor");
    other.clearActiveWindow();
}

INSTANTIATE_TEST_SUITE_P(Reading, ClipboardX11Test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnItsOwnConnection" : "OnTheMainThread";
                         });

// A clipboard owner that never answers (a hung program) costs the panel nothing: the poll that
// sees its copy returns at once, the reading on the monitor's own connection gives up at its
// limit, and the copy is skipped. (QClipboard would hold the main thread for seconds here.)
TEST(ClipboardMonitorX11Test, AnOwnerThatNeverAnswersNeverHoldsUpTheMainThread) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    using namespace std::chrono_literals;
    auto pasteboard = std::make_shared<QtPasteboard>();
    ClipboardMonitor monitor(pasteboard, X11FrontApplication::create(), nullptr,
                             X11ClipboardTextReader::forThisSession());
    std::vector<Report> reports;
    monitor.onClip = [&](const std::string& text, const std::optional<std::string>& source,
                         const std::vector<std::string>& types) {
        reports.push_back({text, source, types});
    };

    // Polled by hand (the monitor not started yet), so that the poll that meets the change is
    // this one.
    const auto countBefore = pasteboard->changeCount();
    testing::OtherClient hanging;
    ASSERT_TRUE(hanging.ok());
    hanging.ownClipboardSilently();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pasteboard->changeCount() > countBefore; }, testing::waitLimitMs));
    const auto started = std::chrono::steady_clock::now();
    monitor.tick();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(monitor.isReading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !monitor.isReading(); }, testing::waitLimitMs))
        << "the reading gives up in time";
    EXPECT_TRUE(reports.empty());

    // The next copy is read as usual, never mixed up with a late answer of the hung owner.
    monitor.start();
    testing::ClipboardOwnerProcess owner({QStringLiteral("after the hung program")});
    ASSERT_TRUE(owner.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "after the hung program");
    EXPECT_TRUE(contains(reports[0].types, "text/plain"));
}

// QClipboard's count, held where it is while the test says: the program's main thread has not
// yet handled the server's notices of later changes (it was busy, or they wait behind other
// events), so the count alone cannot tell that the clipboard changed.
struct HeldPasteboard final : Pasteboard {
    std::int64_t changeCount() const override { return held ? *held : qt.changeCount(); }
    std::optional<std::string> text() const override { return qt.text(); }
    std::vector<std::string> types() const override { return qt.types(); }

    QtPasteboard qt;
    std::optional<std::int64_t> held;
};

// A program copies and is slow to hand its copy over; meanwhile the password manager takes the
// clipboard. The server passes each request to whoever owns the clipboard then, so a reading
// begun for the first program, whose names were checked, would get the password manager's
// secret: it keeps nothing, and the password manager, the newer owner, is checked and left
// out unread. Neither the history nor anything reported ever holds the secret.
TEST(ClipboardOwnerChangeX11Test, ACopyTakenOverByAnIgnoredProgramDuringItsReadingIsNeverRecorded) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const std::string secret = "correct horse battery staple";
    auto pasteboard = std::make_shared<HeldPasteboard>();
    ClipboardMonitor monitor(pasteboard, X11FrontApplication::create(), nullptr,
                             X11ClipboardTextReader::forThisSession(), nullptr, X11ClipboardOwner::create());
    std::vector<Report> reports;
    ClipStore history;
    SeededRandomSource random{7};
    monitor.onClip = [&](const std::string& text, const std::optional<std::string>& source,
                         const std::vector<std::string>& types) {
        reports.push_back({text, source, types});
        history.record(text, source, types, Date(1.7e9), ClipPolicy(), random);
    };
    auto settled = [&] {
        return QTest::qWaitFor([&] { return !monitor.isReading(); }, testing::waitLimitMs);
    };
    auto secretSeen = [&] {
        const auto holds = [&](const std::string& text) { return text.find("battery") != std::string::npos; };
        return std::any_of(reports.begin(), reports.end(), [&](const Report& r) { return holds(r.text); }) ||
               std::any_of(history.items.begin(), history.items.end(),
                           [&](const ClipItem& item) { return holds(item.text); });
    };

    // Ready beforehand, so that it takes the clipboard at once when told.
    testing::ClipboardOwnerProcess passwordManager({QString::fromStdString(secret),
                                                    QStringLiteral("--window-class=KeePassXC"),
                                                    QStringLiteral("--copy-on-input")});
    ASSERT_TRUE(passwordManager.ready());

    // Its timer may poll too: each poll while the count is held finds nothing new.
    monitor.start();
    const auto countBefore = pasteboard->changeCount();
    testing::XcbClipboardOwnerProcess notes(QStringLiteral("meeting at noon"), QStringLiteral("Notes"),
                                            {QStringLiteral("--stall")});
    ASSERT_TRUE(notes.ready());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pasteboard->changeCount() > countBefore; }, testing::waitLimitMs));
    pasteboard->held = pasteboard->changeCount();
    monitor.tick();
    ASSERT_TRUE(monitor.isReading());
    ASSERT_TRUE(notes.asked("TARGETS")) << "the reading never asked the program";
    ASSERT_TRUE(passwordManager.copyNow());
    notes.answer();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(secretSeen()) << "the password manager's copy was read as the program's";

    // However the change is seen next, by the count or by the next poll alone.
    monitor.tick();
    ASSERT_TRUE(settled());
    pasteboard->held.reset();
    monitor.tick();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(secretSeen());

    // The clipboard history goes on: the next ordinary copy is recorded.
    const auto countThen = pasteboard->changeCount();
    testing::ClipboardOwnerProcess editor(
        {QStringLiteral("after the password"), QStringLiteral("--window-class=Texteditor")});
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard->changeCount() > countThen; }, testing::waitLimitMs));
    monitor.tick();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(secretSeen());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "after the password");
    EXPECT_EQ(reports[0].source, "Texteditor");
}

// The history is switched off while a copy is read: the reading ends with the copy's text, which
// is not reported, and no byte of it is left in the program's memory, in use or freed.
TEST(ClipboardMonitorX11Test, ACopyReadButNotReportedLeavesNoByteInMemory) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    // In hexadecimal: the test never holds its bytes.
    const std::string secretHex =
        "6d6f6e69746f722d7365637265742d3965316334623761303266362d747261696e2d6c616d702d7069616e6f2d636c6f7564";
    const std::shared_ptr<X11ClipboardTextReader> reader = X11ClipboardTextReader::forThisSession();
    auto pasteboard = std::make_shared<QtPasteboard>();
    ClipboardMonitor monitor(pasteboard, nullptr, nullptr, reader, nullptr, X11ClipboardOwner::create());
    std::atomic<bool> historyOff{false};
    monitor.policy = [&] {
        ClipPolicy policy;
        policy.enabled = !historyOff;
        return policy;
    };
    int reports = 0;
    monitor.onClip = [&](const std::string&, const std::optional<std::string>&,
                         const std::vector<std::string>&) { ++reports; };
    // Switched off right before the text is asked for: the reading goes on to its end.
    reader->beforeRequest = [&](std::string_view target) {
        if (target != "TARGETS") historyOff = true;
    };
    monitor.start();
    const auto countBefore = pasteboard->changeCount();
    testing::XcbClipboardOwnerProcess owner(QString::fromStdString(secretHex), QStringLiteral("Notes"),
                                            {QStringLiteral("--hex")});
    ASSERT_TRUE(owner.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard->changeCount() > countBefore; }, 10000));
    monitor.tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyOff && !monitor.isReading(); }, 10000));
    reader->beforeRequest = nullptr;
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(owner.servedFrom("Notes")) << "the text was never read";
    EXPECT_FALSE(testing::processMemoryHolds(secretHex)) << "the copy is left in the program's memory";
}

// A /proc holding one process, 4242, that a launcher started from org.example.Editor.desktop.
class LaunchedEditorProc {
  public:
    LaunchedEditorProc() {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "4242");
        using namespace std::string_literals;
        std::ofstream(path_ / "4242" / "environ", std::ios::binary)
            << "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.example.Editor.desktop\0"
               "GIO_LAUNCHED_DESKTOP_FILE_PID=4242\0"s;
    }
    ~LaunchedEditorProc() { std::filesystem::remove_all(path_); }
    std::string root() const { return path_.string(); }

  private:
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("tarvello-x11-proc-" + std::to_string(getpid()));
};

// The owner window is often a hidden helper with no name of its own: the program is found
// through it.
TEST(X11ClipboardOwnerTest, NamesTheProgramBehindTheOwnerWindow) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const LaunchedEditorProc proc;
    X11ClipboardOwner owner(X11Connection::current(), proc.root());

    const struct {
        const char* name;
        std::function<xcb_window_t(testing::OtherClient& program, testing::OtherClient& elsewhere)>
            ownerWindow;
        std::optional<std::string> expected;
    } cases[] = {
        {"a window with its class", [](auto& program, auto&) { return program.makeWindow("Editor"); },
         "Editor"},
        {"a helper of a program with a window",
         [](auto& program, auto&) {
             const xcb_window_t helper = program.makeWindow();
             program.makeWindow("KeePassXC");
             return helper;
         },
         "KeePassXC"},
        {"a helper naming its client leader",
         [](auto& program, auto& elsewhere) {
             return program.makeWindow({}, 0, elsewhere.makeWindow("Leader"));
         },
         "Leader"},
        {"a helper of a launched program", [](auto& program, auto&) { return program.makeWindow({}, 4242); },
         "org.example.Editor"},
        {"a class window of a launched program",
         [](auto& program, auto&) { return program.makeWindow("Editor", 4242); }, "org.example.Editor"},
        {"a class window of a program on another machine with the same process number",
         [](auto& program, auto&) {
             return program.makeWindow("Editor", 4242, XCB_WINDOW_NONE, "elsewhere.example");
         },
         "Editor"},
        {"a helper of a program without windows", [](auto& program, auto&) { return program.makeWindow(); },
         std::nullopt},
        // Another program sets the properties: one in another shape than text has is no name.
        {"a window whose class is set in items of 32 bits",
         [](auto& program, auto&) {
             const xcb_window_t window = program.makeWindow();
             const char wmClass[] = "Editor\0Editor\0\0"; // 16 bytes: four items
             xcb_change_property(program.connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                 XCB_ATOM_STRING, 32, 4, wmClass);
             program.sync();
             return window;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::OtherClient program, elsewhere;
        ASSERT_TRUE(program.ok() && elsewhere.ok());
        program.ownClipboardWith(c.ownerWindow(program, elsewhere));
        EXPECT_EQ(owner.application(), c.expected);
    }
    EXPECT_EQ(owner.application(), std::nullopt) << "no owner once the program is gone";
}

// Every name of the program behind the owner: the identifier recorded, then its process's
// desktop id and executable (of this machine only) and both parts of its window class.
TEST(X11ClipboardOwnerTest, GivesEveryNameOfTheProgram) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const LaunchedEditorProc proc;
    std::filesystem::create_symlink("/opt/Editor/usr/bin/editor-bin",
                                    std::filesystem::path(proc.root()) / "4242" / "exe");
    X11ClipboardOwner owner(X11Connection::current(), proc.root());
    const struct {
        const char* name;
        std::function<xcb_window_t(testing::OtherClient&)> ownerWindow;
        std::optional<ApplicationNames> expected;
    } cases[] = {
        {"a launched program", [](auto& program) { return program.makeWindow("Editor", 4242); },
         ApplicationNames{"org.example.Editor", {"org.example.Editor", "Editor", "editor-bin"}}},
        {"a program on another machine",
         [](auto& program) {
             return program.makeWindow("Editor", 4242, XCB_WINDOW_NONE, "elsewhere.example");
         },
         ApplicationNames{"Editor", {"Editor"}}},
        {"a program without a process", [](auto& program) { return program.makeWindow("KeePassXC"); },
         ApplicationNames{"KeePassXC", {"KeePassXC"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::OtherClient program;
        ASSERT_TRUE(program.ok());
        program.ownClipboardWith(c.ownerWindow(program));
        EXPECT_EQ(owner.names(), c.expected);
    }
}

TEST(X11FrontApplicationTest, NamesTheActiveWindowByDesktopIdOrWindowClass) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const LaunchedEditorProc proc;
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    X11FrontApplication front(X11Connection::current(), proc.root());

    const auto launched = other.makeActiveWindow("editor", "Editor", 4242);
    EXPECT_EQ(front.identifier(), "org.example.Editor");
    const auto unknownProcess = other.makeActiveWindow("keepassxc", "KeePassXC", 4343);
    EXPECT_EQ(front.identifier(), "KeePassXC");

    other.clearActiveWindow();
    (void)launched;
    (void)unknownProcess;
}

} // namespace
} // namespace tarvello
