// The whole program on the X server: a temporary home whose settings index a small folder,
// the program's own walk filling the index, the panel's hot key pressed through XTest, a file
// name typed, and Return opening the file through a stand-in for xdg-open.

#include "TarvelloApp/X11/X11TestSupport.h"

#include "Keys/KeyNames.h"
#include "Localization/Localization.h"
#include "Platform/Linux/ProcessState.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/ForkingWindowProcess.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

// Whether the query with `path` bound finds a row in `database`; read-only, beside the running
// program.
bool databaseHolds(const std::string& database, const char* sql, const std::string& path) {
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            found = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

// Whether the index file at `database` holds `path`.
bool indexHolds(const std::string& database, const std::string& path) {
    return databaseHolds(database, "SELECT 1 FROM files WHERE path = ?", path);
}

// The process id of the window that has the keyboard focus, as xdotool reports it; 0 when none.
long focusedProcess() {
    FILE* pipe = ::popen("xdotool getwindowfocus getwindowpid 2>/dev/null", "r");
    if (!pipe) return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::strtol(line, nullptr, 10) : 0;
}

// The window that has the keyboard focus, as xdotool reports it; 0 when none.
long focusedWindow() {
    FILE* pipe = ::popen("xdotool getwindowfocus 2>/dev/null", "r");
    if (!pipe) return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::strtol(line, nullptr, 10) : 0;
}

std::string namesOf(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names)
        joined += "«" + name + "» ";
    return joined;
}

// A process killed but not yet collected by QProcess has ended.
bool processRuns(qint64 pid) {
    return ProcessState::runs(static_cast<long>(pid));
}

std::string readAll(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// True once another client can no longer grab Alt+Space, the program's default panel hot key.
bool programHoldsAltSpace(testing::OtherClient& other) {
    const std::uint8_t space = other.keycodeOf(0x20);
    const std::uint16_t alt = XCB_MOD_MASK_1;
    return waitUntil([&] {
        if (other.grabKey(space, alt)) {
            other.ungrabKey(space, alt);
            other.sync();
            return false;
        }
        return true;
    });
}

// Presses the panel hot key until the program's panel has the keyboard. A press that a busy
// machine lost (or that showed the panel while something else kept the focus) is pressed
// again, as a person would; a later press may first close a panel that showed without the
// focus. Keys typed once it has the keyboard reach its search field: the server hands them on in
// order, after the focus.
bool panelTakesTheKeyboard(qint64 program) {
    for (int press = 0; press < 4; ++press) {
        if (!testing::xdotool({"key", "--clearmodifiers", "alt+space"})) return false;
        if (waitUntil([&] { return focusedProcess() == static_cast<long>(program); }, testing::waitLimit / 4))
            return true;
    }
    return false;
}

// Starts the program (the front, which becomes the application) in `environment`.
bool startProgram(QProcess& program, const QProcessEnvironment& environment) {
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TARVELLO_APP_BINARY), {});
    return program.waitForStarted(testing::waitLimitMs);
}

// A home folder of its own for one run of the real program: data, configuration and runtime
// folders, the settings the test gives, and the environment to start the program in.
struct ProgramHome {
    std::string home, data, config, runtime;

    // `settings` gets the record and the home folder.
    explicit ProgramHome(const std::function<void(TarvelloSettings&, const std::string&)>& settings) {
        std::string pattern = (fs::temp_directory_path() / "tarvello-e2e-XXXXXX").string();
        home = mkdtemp(pattern.data());
        data = home + "/.local/share/Tarvello";
        config = home + "/.config";
        runtime = home + "/run";
        fs::create_directories(data);
        fs::create_directories(config + "/Tarvello");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        DefaultsStore defaults(config + "/Tarvello/defaults.json");
        SettingsStore store(defaults);
        store.update([&](TarvelloSettings& s) {
            s.setupVersion = 1;
            settings(s, home);
        });
    }
    ~ProgramHome() {
        std::error_code error;
        fs::remove_all(home, error);
    }

    // An "xdg-open" of the home's own that writes each address it is given to a file, whose
    // path it returns; environment() puts it first on the PATH.
    std::string fakeOpener() const {
        const std::string opened = home + "/opened.txt";
        fs::create_directories(home + "/bin");
        std::ofstream(home + "/bin/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
        fs::permissions(home + "/bin/xdg-open", fs::perms::owner_all);
        return opened;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", QString::fromStdString(home + "/bin:") + environment.value("PATH"));
        environment.insert("HOME", QString::fromStdString(home));
        environment.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.remove("DESKTOP_SESSION");
        return environment;
    }
};

TEST(AppEndToEndTests, HotKeyTypingAndReturnOpenTheFile) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    const ProgramHome sandbox([](TarvelloSettings& s, const std::string& home) {
        s.roots = {home + "/Documents"};
        s.clipboard.enabled = false;
    });
    const std::string& home = sandbox.home;
    const std::string& data = sandbox.data;
    fs::create_directories(home + "/bin");
    fs::create_directories(home + "/Documents");
    const std::string file = home + "/Documents/zebra-quartz-plan.txt";
    std::ofstream(file) << "plan\n";
    const std::string opened = sandbox.fakeOpener();
    std::ofstream(home + "/Documents/other-notes.md") << "notes\n";

    const QProcessEnvironment environment = sandbox.environment();
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));

    // The default panel hot key is Alt+Space: once another client can no longer grab it, the
    // program holds it.
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(programHoldsAltSpace(other)) << "the program never took its hot key";

    // The program walks the folder its settings name into its own index.
    ASSERT_TRUE(waitUntil([&] { return indexHolds(data + "/index.db", file); }))
        << "the folder was never indexed";

    // Typing starts once the panel has the keyboard. The panel carries out Return once the rows
    // of the text typed before it are there.
    ASSERT_TRUE(panelTakesTheKeyboard(program.processId())) << "the panel never took the keyboard";
    ASSERT_TRUE(testing::xdotool({"type", "--delay", "40", "zebra-quartz"}));
    ASSERT_TRUE(testing::xdotool({"key", "Return"}));

    EXPECT_TRUE(waitUntil([&] { return readAll(opened) == "file://" + file + "\n"; }))
        << "opened: " << readAll(opened);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
}

// Question search: the program reads a small folder of documents into its passage index;
// a question typed into the panel puts the answer from a document first (the file's name
// says nothing of the question and contents are not indexed, so no file row could match),
// and Return opens that document.
TEST(AppEndToEndTests, AQuestionTypedIntoThePanelIsAnsweredFromADocument) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    const ProgramHome sandbox([](TarvelloSettings& s, const std::string& home) {
        s.roots = {home + "/Documents"};
        s.clipboard.enabled = false;
        s.indexContents = false;
        s.questionSearch = true;
    });
    const std::string& home = sandbox.home;
    const std::string& data = sandbox.data;
    fs::create_directories(home + "/bin");
    fs::create_directories(home + "/Documents");
    const std::string log = home + "/Documents/journal-1894.txt";
    std::ofstream(log) << "The lighthouse keeper recorded three storms in March.\n\n"
                          "Each storm broke a window of the lamp room.\n";
    std::ofstream(home + "/Documents/tides.md")
        << "# Tides\n\nSpring tides flooded the harbour wall twice.\n";
    const std::string opened = sandbox.fakeOpener();

    const QProcessEnvironment environment = sandbox.environment();
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));

    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(programHoldsAltSpace(other)) << "the program never took its hot key";

    // The walk fills the index, then the passage run reads the documents.
    ASSERT_TRUE(waitUntil(
        [&] {
            return databaseHolds(data + "/passages.db",
                                 "SELECT 1 FROM file WHERE path = ? AND chunk_count > 0", log);
        },
        2 * testing::waitLimit))
        << "the document's passages were never stored";

    ASSERT_TRUE(panelTakesTheKeyboard(program.processId())) << "the panel never took the keyboard";
    ASSERT_TRUE(testing::xdotool({"type", "--delay", "40", "how many storms did the keeper record?"}));
    ASSERT_TRUE(testing::xdotool({"key", "Return"}));

    EXPECT_TRUE(waitUntil([&] { return readAll(opened) == "file://" + log + "\n"; }))
        << "opened: " << readAll(opened);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
}

// The way in where the hot key is taken: a desktop shortcut that runs the program again. The
// front program alone, with no application beside it to become, asks the running program,
// which shows its panel with the keyboard, and ends.
TEST(AppEndToEndTests, ASecondStartShowsTheRunningProgramsPanel) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    const ProgramHome sandbox([](TarvelloSettings& s, const std::string&) {
        s.roots = {};
        s.clipboard.enabled = false;
    });
    const QProcessEnvironment environment = sandbox.environment();
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(programHoldsAltSpace(other)) << "the program never took its hot key";
    ASSERT_NE(focusedProcess(), static_cast<long>(program.processId()));

    const std::string front = sandbox.home + "/front/tarvello";
    fs::create_directories(sandbox.home + "/front");
    fs::copy_file(TARVELLO_APP_BINARY, front);
    QProcessEnvironment shortcut = environment;
    shortcut.insert("DESKTOP_STARTUP_ID", "tarvello-e2e-launch");
    QProcess second;
    second.setProcessEnvironment(shortcut);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QString::fromStdString(front), {});
    ASSERT_TRUE(second.waitForFinished(testing::waitLimitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << "the second start did not reach the running program";
    EXPECT_TRUE(waitUntil([&] { return focusedProcess() == static_cast<long>(program.processId()); }))
        << "the panel never took the keyboard";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
}

// Quitting another program: a window on the desktop whose WM_CLASS names an application
// installed in the home's application folder. "quit" lists it by its name and asks its window to
// close; "force quit" asks first, Return keeps Cancel, and going ahead ends its process. The test
// lists the window in _NET_CLIENT_LIST and receives the close request, as a window manager would.
TEST(AppEndToEndTests, QuitAndForceQuitListARunningApplicationByItsDesktopEntry) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    const ProgramHome sandbox([](TarvelloSettings& s, const std::string&) {
        s.roots = {};
        s.clipboard.enabled = false;
    });
    fs::create_directories(sandbox.home + "/.local/share/applications");
    std::ofstream(sandbox.home + "/.local/share/applications/org.example.OtterLantern.desktop")
        << "[Desktop Entry]\nType=Application\nName=Otter Lantern\nExec=" TARVELLO_FORKING_WINDOW
           "\nStartupWMClass=OtterLantern\n";
    std::ofstream(sandbox.home + "/.local/share/applications/org.example.ZebraQuill.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zebra Quill\nExec=" TARVELLO_CLIPBOARD_OWNER
           "\nStartupWMClass=ZebraQuill\n";

    // The application: a real X program (the entry's) whose window the stand-in window manager
    // lists.
    testing::ClipboardOwnerProcess application(
        {QStringLiteral("zebra"), QStringLiteral("--window-class=ZebraQuill")});
    ASSERT_TRUE(application.ready());
    const xcb_window_t window = application.window();
    ASSERT_NE(window, 0u);
    testing::OtherClient desktop;
    ASSERT_TRUE(desktop.ok());
    desktop.manageClients({window});

    QProcess program;
    ASSERT_TRUE(startProgram(program, sandbox.environment()));
    ASSERT_TRUE(programHoldsAltSpace(desktop)) << "the program never took its hot key";

    // Types into the panel and presses Return; the panel's window, or 0 when it never showed.
    // The panel carries out Return once the rows of the text typed before it are there (it
    // holds the key while their search runs), so Return chooses the row of the whole text.
    auto choose = [&](const char* text) -> long {
        if (!panelTakesTheKeyboard(program.processId())) return 0;
        const long panel = focusedWindow();
        if (!testing::xdotool({"type", "--delay", "40", text})) return 0;
        return testing::xdotool({"key", "Return"}) ? panel : 0;
    };
    // Whatever an earlier choice would have done has been done once the program carried out a
    // later one: it carries out rows one after the other on its main thread.
    auto quitAgain = [&] { return choose("quit zebra") != 0 && desktop.closeRequested(window); };
    ASSERT_NE(choose("quit zebra"), 0);
    EXPECT_TRUE(desktop.closeRequested(window))
        << "the quit row did not ask the window to close; windows: " << namesOf(desktop.topLevelNames());
    ASSERT_TRUE(quitAgain()) << "a second quit did not ask the window to close";
    EXPECT_TRUE(processRuns(application.processId())) << "a plain quit never kills";

    // The alert takes the keyboard from the panel: another window of the program. Keys sent
    // once it has it reach it, in order, after its focus.
    auto alertShown = [&](long panel) {
        return waitUntil([&] {
            const long focused = focusedWindow();
            return focused != 0 && focused != panel &&
                   focusedProcess() == static_cast<long>(program.processId());
        });
    };
    long panel = choose("force quit zebra");
    ASSERT_NE(panel, 0);
    ASSERT_TRUE(alertShown(panel)) << "force quit did not ask first";
    const long alert = focusedWindow();
    ASSERT_TRUE(testing::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() != alert; }));
    ASSERT_TRUE(quitAgain()) << "the quit after the cancelled force quit did not ask the window to close";
    EXPECT_TRUE(processRuns(application.processId())) << "Return in the alert went ahead";

    panel = choose("force quit zebra");
    ASSERT_NE(panel, 0);
    ASSERT_TRUE(alertShown(panel)) << "force quit did not ask first";
    ASSERT_TRUE(testing::xdotool({"key", "--delay", "200", "Tab", "Return"}));
    EXPECT_TRUE(application.ends(testing::waitLimitMs)) << "going ahead did not end the application";
    EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);

    // A program that went to the background, a child of its first process keeping its window:
    // whether that first process has ended (its window's X client is ended at once) or still
    // runs (it is killed, and the window the child keeps has its X client ended shortly after),
    // going ahead removes the window.
    for (const char* option : {"", "--first-stays"}) {
        SCOPED_TRACE(option);
        testing::ForkingWindowProcess otter(QStringLiteral("OtterLantern"), QString::fromUtf8(option));
        ASSERT_TRUE(otter.ready());
        desktop.manageClients({otter.window});
        panel = choose("force quit otter");
        ASSERT_NE(panel, 0);
        ASSERT_TRUE(alertShown(panel)) << "force quit did not ask first";
        ASSERT_TRUE(testing::xdotool({"key", "--delay", "200", "Tab", "Return"}));
        EXPECT_TRUE(otter.ended(otter.child)) << "the window stayed";
        EXPECT_TRUE(otter.ended(otter.first));
    }

    desktop.clearClientList();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
}

// A new user: a home without settings opens the setup window and nothing is indexed; ticking
// the whole home folder (by keyboard) and pressing Return for "Done" makes its files findable.
TEST(AppEndToEndTests, AFreshHomeOpensSetupAndDoneIndexesTheTickedFolder) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    std::string pattern = (fs::temp_directory_path() / "tarvello-e2e-XXXXXX").string();
    const std::string home = mkdtemp(pattern.data());
    const std::string data = home + "/.local/share/Tarvello";
    const std::string runtime = home + "/run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(home + "/Projects");
    const std::string file = home + "/Projects/walrus-setup-notes.txt";
    std::ofstream(file) << "notes\n";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));

    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    auto setupShown = [&] {
        const auto names = other.topLevelNames();
        return std::find(names.begin(), names.end(), "Set up Tarvello") != names.end();
    };
    ASSERT_TRUE(waitUntil(setupShown)) << "no setup window";
    // Its launch is over once it holds its hot key: indexing would have begun by then.
    ASSERT_TRUE(programHoldsAltSpace(other)) << "the program never took its hot key";
    EXPECT_FALSE(indexHolds(data + "/index.db", file)) << "nothing is indexed before setup is done";

    // Desktop, Documents, Downloads, Applications, then the whole home folder: keys sent once the
    // window has the keyboard reach it, in order, after its focus.
    ASSERT_TRUE(testing::xdotool({"search", "--name", "^Set up Tarvello$", "windowfocus", "--sync"}));
    ASSERT_TRUE(testing::xdotool({"key", "--delay", "100", "Tab", "Tab", "Tab", "Tab", "space", "Return"}));

    EXPECT_TRUE(waitUntil([&] { return indexHolds(data + "/index.db", file); }))
        << "the ticked folder was never indexed";
    EXPECT_FALSE(setupShown()) << "Done closes the window";
    const std::string settings = readAll(home + "/.config/Tarvello/defaults.json");
    EXPECT_NE(settings.find("\"~\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"setupVersion\": 1"), std::string::npos) << settings;

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
    std::error_code error;
    fs::remove_all(home, error);
}

// The window manager holds Alt+Space before the program starts (as GNOME, Xfce and Openbox do by
// default): the program says so at launch, in the language the locale asks for.
TEST(AppEndToEndTests, AHeldHotKeyIsNamedAtLaunchInTheLocalesLanguage) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    testing::OtherClient windowManager;
    ASSERT_TRUE(windowManager.ok());
    ASSERT_TRUE(windowManager.grabKey(windowManager.keycodeOf(0x20), XCB_MOD_MASK_1));
    windowManager.sync();

    for (const auto& [locale, language] : {std::pair<const char*, const char*>{"en_US.UTF-8", "en"},
                                           std::pair<const char*, const char*>{"de_DE.UTF-8", "de"}}) {
        l10n::setLanguage(language);
        const std::string expected =
            l10n::trf("Hot key not available: %@", {KeyNames::describe(TarvelloSettings().hotKey)});
        l10n::setLanguage("en");

        const ProgramHome sandbox([](TarvelloSettings& s, const std::string&) { s.roots = {}; });
        QProcessEnvironment environment = sandbox.environment();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(name);
        environment.insert("LANG", locale);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TARVELLO_APP_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(testing::waitLimitMs));

        auto toastShown = [&] {
            const auto names = windowManager.topLevelNames();
            return std::find(names.begin(), names.end(), expected) != names.end();
        };
        EXPECT_TRUE(waitUntil(toastShown)) << locale << ": no window named " << expected;

        program.terminate();
        EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
    }
}

// A logout or a service stop sends SIGTERM: the program quits at once, giving up the PDF it
// is reading, and blames nobody for it (a later start reads the document again).
TEST(AppEndToEndTests, TerminationDuringADocumentReadingBlamesNothing) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server";
    const ProgramHome sandbox([](TarvelloSettings& s, const std::string& home) {
        s.roots = {home + "/Documents"};
        s.clipboard.enabled = false;
    });
    const std::string& data = sandbox.data;
    fs::create_directories(sandbox.home + "/Documents");
    std::ofstream(sandbox.home + "/Documents/bomb.pdf", std::ios::binary) << testing::makePdfBomb();
    const QProcessEnvironment environment = sandbox.environment();
    QProcess program;
    ASSERT_TRUE(startProgram(program, environment));

    ASSERT_TRUE(waitUntil([&] { return fs::exists(data + "/inflight.txt"); }))
        << "the document was never read";
    const auto terminated = std::chrono::steady_clock::now();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(testing::waitLimitMs));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - terminated).count(), 6.0)
        << "quitting waited for the reading";

    EXPECT_FALSE(fs::exists(data + "/inflight.txt"));
    EXPECT_EQ(readAll(data + "/poison.txt"), "");
    EXPECT_EQ(readAll(data + "/suspects.txt"), "");
}

} // namespace
} // namespace tarvello
