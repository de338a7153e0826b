// The program's own copies against a real X server: each is skipped by the clipboard history
// exactly, and a concealed copy is cleared only while it is still the newest content.

#include "Clipboard/ClipboardMonitor.h"
#include "Platform/QtPasteboard.h"
#include "Platform/QtPasteboardWriter.h"
#include "Shell/ClipboardCopier.h"
#include "Shell/MonitorOwnCopyMarker.h"
#include "TarvelloApp/Shell/ShellFakes.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

class ClipboardCopierX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        auto pasteboard = std::make_shared<QtPasteboard>();
        monitor = std::make_shared<ClipboardMonitor>(pasteboard, nullptr, nullptr);
        monitor->onClip = [this](const std::string& text, const std::optional<std::string>&,
                                 const std::vector<std::string>&) { reports.push_back(text); };
        monitor->start();
        copier = std::make_unique<ClipboardCopier>(std::make_shared<QtPasteboardWriter>(pasteboard),
                                                   std::make_shared<MonitorOwnCopyMarker>(monitor), scheduler);
    }

    std::shared_ptr<ClipboardMonitor> monitor;
    std::shared_ptr<fakes::Scheduler> scheduler = std::make_shared<fakes::Scheduler>();
    std::unique_ptr<ClipboardCopier> copier;
    std::vector<std::string> reports;
};

TEST_F(ClipboardCopierX11Test, OwnCopiesAreSkippedAndTheNextCopyOfAnotherProgramIsReported) {
    copier->copy("first own copy", false);
    copier->copy("second own copy", false);
    // The server's notices of the program's own ownership have been handled.
    ASSERT_TRUE(testing::qtCaughtUp());
    monitor->tick();
    EXPECT_TRUE(reports.empty());

    testing::ClipboardOwnerProcess other({QStringLiteral("copied by the user")});
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    EXPECT_EQ(reports, (std::vector<std::string>{"copied by the user"}));
}

TEST_F(ClipboardCopierX11Test, AnUntouchedConcealedCopyIsCleared) {
    copier->copy("k7#Vq9!xPz2m", true);
    ASSERT_TRUE(testing::qtCaughtUp());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    ASSERT_EQ(scheduler->pending.size(), 1u);
    scheduler->fireNext();
    ASSERT_TRUE(testing::qtCaughtUp());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    monitor->tick();
    EXPECT_TRUE(reports.empty());
}

TEST_F(ClipboardCopierX11Test, AConcealedCopyReplacedByAnotherProgramIsLeftAlone) {
    copier->copy("k7#Vq9!xPz2m", true);
    testing::ClipboardOwnerProcess other({QStringLiteral("copied by the user")});
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, testing::waitLimitMs));
    scheduler->fireNext();
    ASSERT_TRUE(testing::qtCaughtUp());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied by the user"));
}

} // namespace
} // namespace tarvello
