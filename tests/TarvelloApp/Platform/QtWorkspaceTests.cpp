// Revealing a file on a private session bus of the test's own, where a stand-in for the file
// manager's org.freedesktop.FileManager1 service either answers ShowItems or never answers.

#include "Platform/QtWorkspace.h"
#include "Support/FileIO.h"
#include "TarvelloApp/Shell/ShellFakes.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

// The file manager's object: records each ShowItems call, and answers it when told to.
class FakeFileManager final : public QDBusVirtualObject {
  public:
    explicit FakeFileManager(bool answers) : answers_(answers) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        const QVariantList arguments = message.arguments();
        if (!arguments.isEmpty()) shown.push_back(arguments.first().toStringList());
        if (answers_) connection.send(message.createReply());
        return true; // a file manager that hangs keeps the call unanswered
    }

    std::vector<QStringList> shown;

  private:
    bool answers_;
};

class QtWorkspaceRevealTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!daemon_.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(
            testing::processEventsUntil([&] { return daemon_.canReadLine(); }, std::chrono::seconds(10)));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tarvello-reveal"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // Puts the file manager on the bus under its well-known name.
    void serve(FakeFileManager& manager) {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("file-manager"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    QtWorkspace workspace(std::vector<std::string>& opened, QtWorkspace::Opener opener = {}) {
        QtWorkspace::Reveal reveal;
        reveal.busAddress = address_.toStdString();
        reveal.openFolder = [&opened](const std::string& folder) { opened.push_back(folder); };
        return QtWorkspace(std::move(reveal), std::move(opener));
    }

    QProcess daemon_;
    QString address_;
};

TEST_F(QtWorkspaceRevealTest, AnAnsweringFileManagerShowsTheFileByItsAddress) {
    FakeFileManager manager(true);
    serve(manager);
    std::vector<std::string> opened;
    QtWorkspace shell = workspace(opened);

    shell.reveal("/home/ann/Documents/plan 2024.txt");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !manager.shown.empty(); }));
    EXPECT_EQ(manager.shown.front(), QStringList{"file:///home/ann/Documents/plan%202024.txt"});
    // Past the limit: an answered call opens no folder besides.
    QElapsedTimer waited;
    waited.start();
    testing::processEventsUntil([&] { return waited.elapsed() > 900; }, std::chrono::seconds(5));
    EXPECT_TRUE(opened.empty());
}

// The address is made from the bytes of the name: one that is not UTF-8 keeps them, where U+FFFD
// in their place would show another file.
TEST_F(QtWorkspaceRevealTest, AFileWhoseNameIsNotTextIsShownByItsOwnAddress) {
    FakeFileManager manager(true);
    serve(manager);
    std::vector<std::string> opened;
    QtWorkspace shell = workspace(opened);

    shell.reveal("/home/ann/bad\xFF\xFE.txt");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !manager.shown.empty(); }));
    EXPECT_EQ(manager.shown.front(), QStringList{"file:///home/ann/bad%FF%FE.txt"});
}

TEST_F(QtWorkspaceRevealTest, AFileManagerThatNeverAnswersGetsTheFolderOpenedAfterTheLimit) {
    FakeFileManager manager(false);
    serve(manager);
    std::vector<std::string> opened;
    QtWorkspace shell = workspace(opened);

    QElapsedTimer clock;
    clock.start();
    shell.reveal("/home/ann/Documents/plan.txt");
    // The call returns at once and the event loop goes on: a timer set now fires while the
    // file manager is still silent.
    EXPECT_TRUE(opened.empty());
    bool timerRan = false;
    QTimer::singleShot(50, [&] { timerRan = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return timerRan; }, std::chrono::seconds(5)));
    EXPECT_TRUE(opened.empty()) << "the folder opened before the file manager had its time";

    ASSERT_TRUE(testing::processEventsUntil([&] { return !opened.empty(); }, std::chrono::seconds(10)));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(opened, std::vector<std::string>{"/home/ann/Documents"});
    EXPECT_EQ(manager.shown.size(), 1u);
}

TEST_F(QtWorkspaceRevealTest, WithoutAFileManagerTheFolderOpens) {
    std::vector<std::string> opened;
    QtWorkspace shell = workspace(opened);
    shell.reveal("/srv/share/report.pdf");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"/srv/share"});
}

// A launcher asked to be opened is shown in the file manager and never reaches the desktop's
// opener, which on some desktops would run it; any other file does reach it.
TEST_F(QtWorkspaceRevealTest, ALauncherIsShownNeverHandedToTheOpener) {
    FakeFileManager manager(true);
    serve(manager);
    std::vector<std::string> opened;
    // An opener to find on PATH; the fake starter records what it would be given.
    const auto bin =
        std::filesystem::temp_directory_path() / ("tarvello-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    ASSERT_FALSE(fileio::writeAtomically((bin / "xdg-open").string(), "#!/bin/sh\n", 0755));
    auto starter = std::make_shared<fakes::Starter>();
    QtWorkspace shell = workspace(opened, {starter, {"PATH=" + bin.string()}});

    for (const std::string path :
         {"/home/ann/Downloads/Editor.desktop", "/home/ann/Downloads/EDITOR.DESKTOP"})
        shell.openPath(path, [](const std::optional<Reason>&) { ADD_FAILURE() << "nothing failed"; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return manager.shown.size() == 2; }));
    EXPECT_EQ(manager.shown[0], QStringList{"file:///home/ann/Downloads/Editor.desktop"});
    EXPECT_TRUE(starter->starts.empty());

    shell.openPath("/home/ann/Documents/plan.txt", nullptr);
    ASSERT_EQ(starter->starts.size(), 1u);
    EXPECT_EQ(starter->starts[0].args, std::vector<std::string>{"file:///home/ann/Documents/plan.txt"});
    std::filesystem::remove_all(bin);
}

} // namespace
} // namespace tarvello
