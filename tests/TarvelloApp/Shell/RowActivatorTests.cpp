/*
 * Exercises RowActivator::activate for the kinds of result row the panel can show: copied values,
 * files, desktop entries, aliases, web and settings pages, scripts, shortcuts, hints and system
 * actions. The fixture builds an activator over fakes that record what reaches them, and a second
 * builder swaps in the real process starter and workspace for tests that run stub programs from a
 * temporary folder. Background and main-thread work is queued in both setups, so a test activates
 * a row, runs the background queue, then runs the main queue, and compares toasts, log files and
 * the shared event list. Checks placed between those steps prove on which side of the queue
 * something happens.
 */
#include "Shell/RowActivator.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Panel/ActionToast.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Platform/Linux/LaunchedPrograms.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "Platform/QtWorkspace.h"
#include "Platform/WatchedProcessStarter.h"
#include "Shell/ActionToastPresenter.h"
#include "Shell/ClipboardCopier.h"
#include "Shell/SystemActionRunner.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "TarvelloApp/Shell/ShellFakes.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Platform/Linux/ProcessWatch.h"
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tarvello {
namespace {

// Gives repeatable draws, each one higher than the last: 0x0123456789abcdef, then
// 0x0123456789abcdf0. Names built from it differ within one generator but are the same from run to
// run.
struct CountingRandom final : RandomSource {
    std::uint64_t value = 0x0123456789abcdefULL;
    std::uint64_t next() override { return value++; }
};

// GoogleTest makes a new fixture for each test, so the fakes, the event list and the folder start
// out fresh. The activator holds pointers and lambdas into the fixture and must not outlive it.
class RowActivatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name go into the path, so two runs of the test program at
        // the same time, or two tests in one run, do not share files.
        folder = std::filesystem::temp_directory_path() /
                 ("tarvello-rows-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // The marker gets a bare pointer. The pasteboard is declared before the marker, so the
        // fixture destroys it later and the pointer stays valid for as long as the marker is used.
        marker->pasteboard = pasteboard.get();
        build(false);
    }
    // This form of remove_all throws when it cannot enter a folder, so a test that takes
    // permissions away has to give them back before it ends.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // SetUp calls this with false. A test that wants a dry run calls it again with true, which
    // replaces the activator but keeps the same fakes and whatever they have recorded. The flag
    // goes to both the system actions and the activator, so the two agree.
    void build(bool dryRun) {
        SystemActionRunner::Services system;
        system.alerts = alerts;
        system.toast = toast;
        system.starter = starter;
        system.bus = bus;
        system.applications = applications;
        // The executors only queue work here; it runs when a test calls runAll. That is what lets
        // a test look at the state before and after each thread's turn.
        system.background = background.executor();
        system.main = main;
        system.launcher = &launcher;
        // This PATH leaves out the test folder, unlike the activator's own below, so stub programs
        // in the folder are found for desktop entries and not through the system actions'
        // environment.
        system.environment = {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8"};
        system.dryRun = dryRun;

        RowActivator::Services services;
        services.copier = std::make_shared<ClipboardCopier>(pasteboard, marker, scheduler);
        services.workspace = workspace;
        services.starter = starter;
        services.system = std::make_shared<SystemActionRunner>(system);
        services.toast = toast;
        services.background = background.executor();
        services.main = main;
        services.launcher = &launcher;
        services.random = std::make_shared<CountingRandom>();
        // Hiding and recording a use append to the same list, so a test can compare their order: a
        // file row gives the use first and then "hide".
        services.hidePanel = [this] { events.push_back("hide"); };
        services.currentQuery = [this] { return query; };
        services.recordUse = [this](const std::string& path, const std::string& typed) {
            events.push_back("use " + path + " for '" + typed + "'");
        };
        // Only the "applications" subfolder is passed as an application folder. A desktop entry in
        // "Downloads" under the same test folder therefore counts as lying outside.
        services.pathTest = std::make_shared<LinuxPathTest>(
            folder.string(), std::vector<std::string>{(folder / "applications").string()});
        // Shortcut output files are created here, so a test can check their names, see that they
        // are gone, and find nothing left behind after a dry run.
        services.temporaryFolder = folder.string();
        // The test folder comes first on PATH, so "Exec=editor" resolves to the stub a test wrote
        // there. The locale is a recognisable value that must reach the started program unchanged.
        services.environment = {"PATH=" + folder.string() + ":/usr/bin", "LANG=de_DE.UTF-8"};
        services.dryRun = dryRun;
        activator = std::make_unique<RowActivator>(services);
    }

    // An activator that starts programs through the real starter (watched for a second) and
    // opens through the real workspace, with `environment` as the programs' environment.
    // `shown` (the fake toast when null) shows the outcomes; `launched` records what is started
    // for desktop entries.
    std::unique_ptr<RowActivator> realActivator(const std::vector<std::string>& environment,
                                                std::shared_ptr<ToastPresenter> shown = nullptr,
                                                std::shared_ptr<LaunchedPrograms> launched = nullptr) {
        // The starter is real, but its work still goes through the fixture's queues. The programs'
        // outcomes reach the toast after the test has run the background queue and then the main
        // queue.
        WatchedProcessStarter::Services watched;
        watched.background = background.executor();
        watched.main = main;
        // One second is long enough for a stub that exits at once to be seen failing, and short
        // enough for a stub that sleeps to outlast it. A test with a program that stays pays this
        // wait.
        watched.watch = 1;
        auto real = std::make_shared<WatchedProcessStarter>(watched);
        // The copier, the system actions, the random source and the use recorder stay unset, so
        // rows that need them do not belong in these tests, and the event list gets "hide" without
        // a "use" entry.
        RowActivator::Services services;
        // The opener shares the starter and the environment with the launchers, so a stub xdg-open
        // on the given PATH is the one that runs, and its failures are watched in the same way.
        services.workspace =
            std::make_shared<QtWorkspace>(QtWorkspace::Reveal{}, QtWorkspace::Opener{real, environment});
        services.starter = real;
        // Null unless the caller passes a record, so most tests start desktop entries without
        // noting their processes.
        services.launched = std::move(launched);
        services.toast = shown ? std::move(shown) : toast;
        services.hidePanel = [this] { events.push_back("hide"); };
        services.pathTest = std::make_shared<LinuxPathTest>(
            folder.string(), std::vector<std::string>{(folder / "applications").string()});
        services.environment = environment;
        return std::make_unique<RowActivator>(services);
    }

    // Title and subtitle are fixed fillers. What a test expects must come from the id and the
    // payload, and a toast that names a file or program cannot have got it from the title.
    static Suggestion row(std::string id, Suggestion::Payload payload) {
        return Suggestion{std::move(id), "title", "subtitle", std::move(payload)};
    }
    static ClipItem clip(const std::string& text) {
        ClipItem item;
        item.text = text;
        return item;
    }
    // Sets just the path and leaves the record's other fields at their defaults, so the activator
    // has to judge the file by its path and by what is on disk. A test about the kind sets it
    // afterwards.
    static Suggestion fileRow(const std::string& path) {
        FileRecord record;
        record.path = path;
        return row("file", Suggestion::File{record});
    }

    std::filesystem::path folder;
    std::shared_ptr<fakes::Pasteboard> pasteboard = std::make_shared<fakes::Pasteboard>();
    std::shared_ptr<fakes::Marker> marker = std::make_shared<fakes::Marker>();
    std::shared_ptr<fakes::Scheduler> scheduler = std::make_shared<fakes::Scheduler>();
    std::shared_ptr<fakes::Workspace> workspace = std::make_shared<fakes::Workspace>();
    std::shared_ptr<fakes::Starter> starter = std::make_shared<fakes::Starter>();
    std::shared_ptr<fakes::Toast> toast = std::make_shared<fakes::Toast>();
    std::shared_ptr<fakes::Alerts> alerts = std::make_shared<fakes::Alerts>();
    std::shared_ptr<fakes::Bus> bus = std::make_shared<fakes::Bus>();
    std::shared_ptr<fakes::Applications> applications = std::make_shared<fakes::Applications>();
    std::shared_ptr<fakes::Main> main = std::make_shared<fakes::Main>();
    // This and the launcher below are plain members that the services refer to. They are declared
    // before the activator, so they are destroyed after it.
    fakes::Background background;
    fakes::Launcher launcher;
    std::unique_ptr<RowActivator> activator;
    // Shared by the hide and use callbacks and filled in call order. Tests that activate in a loop
    // clear it for each case.
    std::vector<std::string> events;
    // Read when a row is activated, through the currentQuery callback. It is the source of the
    // "for 'report'" in the expected use entries.
    std::string query = "report";
};

// Each case goes through the real ClipboardCopier over the fake pasteboard, so the concealed types
// and the follow-up task checked here are the copier's own doing.
TEST_F(RowActivatorTest, CopiedRowsWriteTheClipboardBeforeHidingAndOnlyTheGeneratedPasswordIsConcealed) {
    struct Case {
        Suggestion row;
        std::string text;
        bool concealed;
    };
    // The payload type does not decide what is concealed: "tool" and "tool-secret" both carry a
    // Calculation, and just the second is concealed, so the id makes the difference. The clip
    // keeps its leading spaces and final newline, which shows that text is not trimmed on its way
    // to the clipboard.
    const std::vector<Case> cases{
        {row("calc", Suggestion::Calculation{"42"}), "42", false},
        {row("tool", Suggestion::Calculation{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}),
         "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {row("tool-secret", Suggestion::Calculation{"k7#Vq9!xPz2m"}), "k7#Vq9!xPz2m", true},
        {row("snippet-sig", Suggestion::Snippet{"Best regards"}), "Best regards", false},
        {row("clip-1", Suggestion::Clip{clip("  copied earlier\n")}), "  copied earlier\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        events.clear();
        // Tasks left by an earlier case would spoil the count below, where a concealed copy
        // schedules one task and a plain copy none.
        scheduler->pending.clear();
        const std::size_t marksBefore = marker->marks.size();
        activator->activate(c.row, 0);
        EXPECT_EQ(pasteboard->text, c.text);
        // The count is turned into a yes or no and compared with the case, so a plain copy that
        // carries the hint fails just as a password without it does.
        EXPECT_EQ(pasteboard->extras.count("org.nspasteboard.ConcealedType") == 1, c.concealed);
        EXPECT_EQ(pasteboard->extras.count("x-kde-passwordManagerHint") == 1, c.concealed);
        EXPECT_EQ(scheduler->pending.size(), c.concealed ? 1u : 0u);
        ASSERT_EQ(marker->marks.size(), marksBefore + 1);
        // The mark has to equal the pasteboard's count after the write. A mark taken before the
        // write would hold an older count and would not match the program's own copy.
        EXPECT_EQ(marker->marks.back(), pasteboard->count);
        EXPECT_EQ(events, (std::vector<std::string>{"hide"}));
    }
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_TRUE(starter->starts.empty());
}

// The use is recorded whatever the modifier does, so revealing a file or copying its path counts
// as much as opening it.
TEST_F(RowActivatorTest, FileRowsRecordTheUseWithTheQueryThenOpenRevealOrCopyByModifier) {
    const std::string path = "/home/ann/Documents/report.pdf";
    struct Case {
        PanelModel::ModifierFlags modifiers;
        std::vector<std::string> opened, revealed;
        std::optional<std::string> copied;
    };
    // Command takes precedence over Option when both are held: the file is revealed and nothing is
    // copied. Shift has no meaning for a file row and leaves the plain action, opening.
    const std::vector<Case> cases{
        {0, {path}, {}, std::nullopt},
        {PanelModel::commandFlag, {}, {path}, std::nullopt},
        {PanelModel::optionFlag, {}, {}, path},
        {PanelModel::commandFlag | PanelModel::optionFlag, {}, {path}, std::nullopt},
        {PanelModel::shiftFlag, {path}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifiers);
        events.clear();
        *workspace = fakes::Workspace();
        // Without the reset, text from the Option case would still be there in the next one, and
        // "nothing copied" could not be told from "copied earlier".
        pasteboard->text.reset();
        activator->activate(fileRow(path), c.modifiers);
        EXPECT_EQ(events, (std::vector<std::string>{"use " + path + " for 'report'", "hide"}));
        EXPECT_EQ(workspace->opened, c.opened);
        EXPECT_EQ(workspace->revealed, c.revealed);
        EXPECT_EQ(pasteboard->text, c.copied);
        if (c.copied) {
            // A path is copied as plain text, with none of the extra types a password gets.
            EXPECT_TRUE(pasteboard->extras.empty());
        }
    }
}

// A name that is not UTF-8 has no text of its own: as text its bytes would become U+FFFD and
// name another file. Its address names this file; a name that is text is copied as it is.
TEST_F(RowActivatorTest, CopyingThePathOfANameThatIsNotTextCopiesItsAddressAndSaysSo) {
    // The bytes FF and FE cannot occur in UTF-8, so the name has no text form. In the address each
    // byte is percent-encoded, giving %FF%FE, and can be turned back into the same file name.
    activator->activate(fileRow("/home/ann/bad\xFF\xFE.txt"), PanelModel::optionFlag);
    EXPECT_EQ(pasteboard->text, "file:///home/ann/bad%FF%FE.txt");
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                {"The address of “bad\xFF\xFE.txt” was copied",
                                 "Its name is not valid text, so its path cannot be copied as text.", false,
                                 ToastPresenter::Detail::sentence}}));
    toast->shown.clear();
    // The right-to-left override and the newline are odd but valid UTF-8, so this name is copied
    // byte for byte and needs no toast.
    activator->activate(fileRow("/home/ann/\u202Etxt.exe\n"), PanelModel::optionFlag);
    EXPECT_EQ(pasteboard->text, "/home/ann/\u202Etxt.exe\n");
    EXPECT_TRUE(toast->shown.empty());
}

// Leaves out the use recorder and the query callback. Activation has to cope with the empty
// callbacks: the event list holds "hide" alone and the file still opens.
TEST_F(RowActivatorTest, FileRowsWithoutAnEngineStillOpen) {
    RowActivator::Services services;
    services.workspace = workspace;
    services.hidePanel = [this] { events.push_back("hide"); };
    RowActivator bare(services);
    bare.activate(fileRow("/tmp/a.txt"), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{"/tmp/a.txt"}));
}

TEST_F(RowActivatorTest, DesktopLaunchersStartTheirProgramWithoutFieldCodesAndWithoutAShell) {
    const auto program = folder / "editor";
    // writeAtomically returns a value that is false on success, hence ASSERT_FALSE around the
    // writes. Mode 0755 makes the stub executable, which the search on PATH needs.
    ASSERT_FALSE(fileio::writeAtomically(program.string(), "#!/bin/sh\n", 0755));
    std::filesystem::create_directories(folder / "applications");
    const auto launcher = folder / "applications" / "org.example.Editor.desktop";
    // The Exec line covers three rules at once: %U disappears because there are no files to pass,
    // the quoted "a b" stays one argument without its quotes, and %% becomes a single percent
    // sign.
    ASSERT_FALSE(fileio::writeAtomically(launcher.string(), "[Desktop Entry]\nType=Application\nName=Editor\n"
                                                            "Exec=editor --new-window %U \"a b\" 100%%\n"));
    activator->activate(fileRow(launcher.string()), 0);
    ASSERT_EQ(starter->starts.size(), 1u);
    // The bare name "editor" has been looked up on the activator's PATH, so the starter receives
    // an absolute path and no shell is needed to find the program.
    EXPECT_EQ(starter->starts[0].tool, program.string());
    EXPECT_EQ(starter->starts[0].args, (std::vector<std::string>{"--new-window", "a b", "100%"}));
    // Applications run in the user's own locale.
    EXPECT_EQ(starter->starts[0].environment,
              (std::vector<std::string>{"PATH=" + folder.string() + ":/usr/bin", "LANG=de_DE.UTF-8"}));
    EXPECT_TRUE(workspace->opened.empty());
}

// A ".desktop" file in an application folder that is not an application (a link) is no
// program to start; it is shown in the file manager, never handed to the opener.
TEST_F(RowActivatorTest, DesktopFilesThatAreNotApplicationsAreRevealedNeverOpened) {
    std::filesystem::create_directories(folder / "applications");
    const auto link = folder / "applications" / "site.desktop";
    ASSERT_FALSE(
        fileio::writeAtomically(link.string(), "[Desktop Entry]\nType=Link\nURL=https://example.org\n"));
    activator->activate(fileRow(link.string()), 0);
    EXPECT_TRUE(starter->starts.empty());
    EXPECT_TRUE(workspace->opened.empty());
    // Revealing is the whole outcome here. The silent toast checked below shows that this is a
    // normal result for such a file and not a failure.
    EXPECT_EQ(workspace->revealed, (std::vector<std::string>{link.string()}));
    EXPECT_TRUE(toast->shown.empty());
}

// The stub "editor" exists and is on PATH, so this entry could be started if it lay in an
// application folder. Its place is the one thing that stops it.
TEST_F(RowActivatorTest, DesktopFilesOutsideTheApplicationFoldersAreRevealedNeverRunNorOpened) {
    const auto program = folder / "editor";
    ASSERT_FALSE(fileio::writeAtomically(program.string(), "#!/bin/sh\n", 0755));
    const auto downloaded = folder / "Downloads" / "Editor.desktop";
    std::filesystem::create_directories(downloaded.parent_path());
    ASSERT_FALSE(fileio::writeAtomically(downloaded.string(),
                                         "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n"));
    // Also when the row claims to be an application (an index written before this rule).
    Suggestion row = fileRow(downloaded.string());
    // The kind stored in the row must not be believed over the file's real location. If it were, a
    // record marked as an application would be enough to start a downloaded entry.
    std::get<Suggestion::File>(row.payload).record.kind = FileKind::app;
    activator->activate(row, 0);
    EXPECT_TRUE(starter->starts.empty());
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_EQ(workspace->revealed, (std::vector<std::string>{downloaded.string()}));
    EXPECT_EQ(events, (std::vector<std::string>{"use " + downloaded.string() + " for 'report'", "hide"}));
}

// Checks the target at the moment of activation, against the file as it is then. The same stray
// entry as a plain file row would be revealed without a word; as an alias it is refused and the
// toast says why.
TEST_F(RowActivatorTest, AnAliasThatWouldRunAProgramIsRefusedWhenItRuns) {
    const auto script = folder / "backup.sh";
    ASSERT_FALSE(fileio::writeAtomically(script.string(), "#!/bin/sh\n", 0755));
    const auto stray = folder / "Downloads" / "tool.desktop";
    std::filesystem::create_directories(stray.parent_path());
    ASSERT_FALSE(fileio::writeAtomically(stray.string(), "[Desktop Entry]\nType=Application\nExec=editor\n"));
    const auto document = folder / "notes.txt";
    ASSERT_FALSE(fileio::writeAtomically(document.string(), "notes"));
    // The payload is an ordinary file, so the id beginning with "alias-" is what sets this row
    // apart from a file row. The title is given because the refusal toast uses it as its heading.
    auto aliasRow = [](const std::string& path, const std::string& title) {
        FileRecord record;
        record.path = path;
        return Suggestion{"alias-00000000-0000-4000-8000-000000000001", title, "Alias b: " + path,
                          Suggestion::File{record}};
    };

    activator->activate(aliasRow(script.string(), "backup.sh"), 0);
    activator->activate(aliasRow(stray.string(), "tool"), 0);
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_TRUE(workspace->revealed.empty());
    EXPECT_TRUE(starter->starts.empty());
    // The refusal is a sentence of the program's own: the text font, not the one of program output.
    const auto sentence = fakes::Toast::Detail::sentence;
    EXPECT_EQ(
        toast->shown,
        (std::vector<fakes::Toast::Shown>{
            {"backup.sh", AliasEngine::message(AliasEngine::Problem::executable), true, sentence},
            {"tool", AliasEngine::message(AliasEngine::Problem::launcherOutsideApps), true, sentence}}));
    EXPECT_EQ(events, (std::vector<std::string>{"hide", "hide"}))
        << "a refused alias is not recorded as used";

    // Revealing and copying stay harmless; an ordinary target opens.
    activator->activate(aliasRow(script.string(), "backup.sh"), PanelModel::commandFlag);
    // A text file that is not executable passes the same check and opens, which shows that the
    // refusal depends on the target and not on the row being an alias.
    activator->activate(aliasRow(document.string(), "notes.txt"), 0);
    EXPECT_EQ(workspace->revealed, (std::vector<std::string>{script.string()}));
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{document.string()}));
    // Still the two refusals from before: neither revealing the script nor opening the document
    // added a toast.
    EXPECT_EQ(toast->shown.size(), 2u);
}

// Both rows carry the same payload type, and the scheme of the address decides. In
// "tarvello-settings:gnome-control-center/bluetooth" the part before the slash names the program,
// started from /usr/bin, and the part after it becomes the argument.
TEST_F(RowActivatorTest, WebAddressesOpenInTheBrowserAndSettingsPagesInTheSettingsProgram) {
    activator->activate(row("web-g", Suggestion::WebSearch{"https://www.google.com/search?q=x"}), 0);
    activator->activate(
        row("pane-x", Suggestion::WebSearch{"tarvello-settings:gnome-control-center/bluetooth"}), 0);
    EXPECT_EQ(workspace->openedUrls, (std::vector<std::string>{"https://www.google.com/search?q=x"}));
    ASSERT_EQ(starter->starts.size(), 1u);
    EXPECT_EQ(starter->starts[0].tool, "/usr/bin/gnome-control-center");
    EXPECT_EQ(starter->starts[0].args, (std::vector<std::string>{"bluetooth"}));
    EXPECT_EQ(events, (std::vector<std::string>{"hide", "hide"}));
}

// Where the desktop has no program to hand a file or a page to, the panel is gone and a failed
// toast says why, in sentences of the program's own (the text font); where one took it, nothing
// is said.
TEST_F(RowActivatorTest, AFileOrPageThatNoProgramTakesSaysSoInAFailedToast) {
    activator->activate(fileRow("/tmp/a.txt"), 0);
    activator->activate(row("web-g", Suggestion::WebSearch{"https://www.google.com/search?q=x"}), 0);
    EXPECT_TRUE(toast->shown.empty());
    // From here on the fake workspace reports that nothing took the file or page. The two
    // activations before this line are the control: the same kinds of row, accepted, leave the
    // toast empty.
    workspace->opens = false;
    activator->activate(fileRow("/tmp/Plans/budget 2026.ods"), 0);
    activator->activate(row("web-g", Suggestion::WebSearch{"https://www.google.com/search?q=x"}), 0);
    EXPECT_EQ(toast->shown,
              (std::vector<fakes::Toast::Shown>{{"“budget 2026.ods” could not be opened",
                                                 "No program for opening files was found.", true,
                                                 ToastPresenter::Detail::sentence},
                                                {"The page could not be opened", "No web browser was found.",
                                                 true, ToastPresenter::Detail::sentence}}));
    // The fake records a request whether or not it accepts it, so each list holds the accepted
    // attempt and the refused one.
    EXPECT_EQ(workspace->opened.size(), 2u);
    EXPECT_EQ(workspace->openedUrls.size(), 2u);
}

// A program that was to open a row and refused it or failed says why, with the row's name; what
// it printed is set as printed (the fixed font).
TEST_F(RowActivatorTest, AnOpenerSettingsProgramOrLauncherThatFailsSaysWhyInAFailedToast) {
    // The refusal stays set, so the file row and the web row after it both receive it and must
    // show the same text under different titles.
    workspace->refusal = Reason::output("xdg-open: no method available for opening '/tmp/Plans/budget.xyz'");
    activator->activate(fileRow("/tmp/Plans/budget.xyz"), 0);
    activator->activate(row("web-g", Suggestion::WebSearch{"https://www.google.com/search?q=x"}), 0);
    // This failure serves two later activations, the settings page and the desktop entry, since
    // both go through the starter and not through the workspace.
    starter->failure = Reason::output("Panel not found");
    activator->activate(
        row("pane-x", Suggestion::WebSearch{"tarvello-settings:gnome-control-center/bluetooth"}), 0);
    const auto program = folder / "editor";
    ASSERT_FALSE(fileio::writeAtomically(program.string(), "#!/bin/sh\n", 0755));
    std::filesystem::create_directories(folder / "applications");
    const auto launcher = folder / "applications" / "org.example.Editor.desktop";
    ASSERT_FALSE(fileio::writeAtomically(launcher.string(),
                                         "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n"));
    activator->activate(fileRow(launcher.string()), 0);
    const auto printed = ToastPresenter::Detail::output;
    // The last title says "Editor", which is the entry's Name and not its file name
    // "org.example.Editor". The reasons were made with Reason::output, and that is why their kind
    // is output.
    EXPECT_EQ(toast->shown,
              (std::vector<fakes::Toast::Shown>{
                  {"“budget.xyz” could not be opened",
                   "xdg-open: no method available for opening '/tmp/Plans/budget.xyz'", true, printed},
                  {"The page could not be opened",
                   "xdg-open: no method available for opening '/tmp/Plans/budget.xyz'", true, printed},
                  {"The page could not be opened", "Panel not found", true, printed},
                  {"“Editor” could not be opened", "Panel not found", true, printed}}));
}

// Through the real starter and child processes: the desktop's opener, a settings program and
// launchers' programs are watched for their first seconds. One that cannot start or ends with
// an error says why; one that keeps running is an application that opened, and is left running.
TEST_F(RowActivatorTest, ProgramsThatEndWithAnErrorWhileWatchedSayWhyAndThoseThatKeepRunningSucceed) {
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(folder / "applications");
    // ASSERT returns from the function it stands in, so a failed write leaves this lambda and not
    // the test. It may be used because the lambda returns nothing; the one below returns a path
    // and has to use EXPECT.
    const auto script = [&](const std::string& name, const std::string& body) {
        ASSERT_FALSE(fileio::writeAtomically((bin / name).string(), "#!/bin/sh\n" + body + "\n", 0755));
    };
    const auto launcher = [&](const std::string& id, const std::string& name, const std::string& exec) {
        const auto path = folder / "applications" / (id + ".desktop");
        EXPECT_FALSE(fileio::writeAtomically(
            path.string(), "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n"));
        return path.string();
    };
    script("xdg-open", "echo \"xdg-open: no method available for opening '${1##*/}'\" >&2; exit 3");
    script("crasher", "echo 'crasher: cannot open display' >&2; exit 1");
    script("silent", "exit 1");
    const auto pidFile = folder / "stayer.pid";
    // exec replaces the shell with sleep under the same process id, so the id written to the file
    // is that of the process still running after the watch. Thirty seconds is well beyond the
    // one-second watch.
    script("stayer", "echo $$ > '" + pidFile.string() + "'; exec sleep 30");

    const auto rows = realActivator({"PATH=" + bin.string() + ":/usr/bin:/bin", "LANG=C"});

    struct Case {
        std::string name;
        Suggestion row;
        std::vector<fakes::Toast::Shown> shown;
    };
    const std::string document = (folder / "budget.xyz").string();
    // Covers the ways a start can end. "crasher" has an error text, which is shown as printed;
    // "silent" has none, so the program names it and its exit code 1 in a sentence of its own;
    // "stayer" outlasts the watch and gives no toast. The settings case expects
    // /usr/bin/gnome-control-center to be absent on the test machine.
    const std::vector<Case> cases{
        {"an opener that has no program for the type",
         fileRow(document),
         {{"“budget.xyz” could not be opened", "xdg-open: no method available for opening 'budget.xyz'", true,
           ToastPresenter::Detail::output}}},
        {"a settings program that is not there",
         row("pane-x", Suggestion::WebSearch{"tarvello-settings:gnome-control-center/bluetooth"}),
         {{"The page could not be opened", "/usr/bin/gnome-control-center: No such file or directory", true,
           ToastPresenter::Detail::sentence}}},
        {"a launcher whose program ends with an error",
         fileRow(launcher("org.example.Crasher", "Crasher", "crasher %U")),
         {{"“Crasher” could not be opened", "crasher: cannot open display", true,
           ToastPresenter::Detail::output}}},
        {"one that says nothing",
         fileRow(launcher("org.example.Silent", "Silent", "silent")),
         {{"“Silent” could not be opened", "“silent” failed (exit code 1)", true,
           ToastPresenter::Detail::sentence}}},
        {"a launcher whose program keeps running",
         fileRow(launcher("org.example.Stayer", "Stayer", "stayer")),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toast->shown.clear();
        rows->activate(c.row, 0);
        EXPECT_TRUE(toast->shown.empty()) << "nothing waits on the main thread";
        // The order matters: the watch ends in background work, which then hands its outcome to
        // the main queue. Running the main queue first would find nothing to show.
        background.runAll();
        main->runAll();
        EXPECT_EQ(toast->shown, c.shown);
    }
    const auto pids = testing::ProcessWatch::pidsIn(fileio::readFile(pidFile.string()).value_or(""));
    testing::ProcessWatch watch(pids);
    // Guards the index below: if the stub never wrote its id, the list is empty and the test stops
    // here.
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(testing::ProcessWatch::isRunning(pids[0])) << "left running after the watch";
}

// Through the real starter, with stub programs on PATH that write down what they got: a file
// whose name is not UTF-8 reaches the opener as its own address, never as that of the file
// whose name has U+FFFD in place of its bytes; an opener whose interpreter is missing is said
// to be so, though the opener itself is there.
TEST_F(RowActivatorTest, AFileWhoseNameIsNotTextReachesTheOpenerAsItself) {
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const auto log = folder / "opened";
    const auto opener = (bin / "xdg-open").string();
    // The stub appends, so a second, unwanted call to the opener would show up as an extra line in
    // the log.
    ASSERT_FALSE(fileio::writeAtomically(opener, "#!/bin/sh\necho \"$1\" >> '" + log.string() + "'\n", 0755));
    // The same undecodable bytes as in the copy test, this time on a real file, so the name passes
    // through the real workspace and a child process.
    const std::string name = "bad\xFF\xFE.txt";
    ASSERT_FALSE(fileio::writeAtomically((folder / name).string(), "the file"));
    // A decoy with the name the first file would get if its bytes were turned into text. An
    // address made that way would lead to an existing file, and the mix-up would go unnoticed
    // without the log.
    ASSERT_FALSE(fileio::writeAtomically((folder / "bad\uFFFD\uFFFD.txt").string(), "another file"));

    const auto rows = realActivator({"PATH=" + bin.string(), "LANG=C"});

    rows->activate(fileRow((folder / name).string()), 0);
    background.runAll();
    main->runAll();
    // The folder's path appears unescaped because its own part is made of letters, digits and
    // hyphens. Just the two bytes in the name need encoding.
    EXPECT_EQ(fileio::readFile(log.string()), "file://" + folder.string() + "/bad%FF%FE.txt\n");
    EXPECT_TRUE(toast->shown.empty());

    // The kernel gives the same "no such file" error for a missing interpreter as for a missing
    // program. The starter has to look at the script's first line to tell them apart, and the
    // expected message names /no/such/sh.
    ASSERT_FALSE(fileio::writeAtomically(opener, "#!/no/such/sh\necho \"$1\"\n", 0755));
    rows->activate(fileRow((folder / "budget.xyz").string()), 0);
    background.runAll();
    main->runAll();
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                {"“budget.xyz” could not be opened",
                                 opener + " could not be started: its interpreter /no/such/sh is missing.",
                                 true, ToastPresenter::Detail::sentence}}));
}

// Real desktop entries in an application folder, started through the real starter with stub
// programs and terminals on PATH that write down where they started and what they got.
TEST_F(RowActivatorTest, DesktopEntriesRunAsTheDesktopRunsThem) {
    const auto bin = folder / "bin";
    const auto terminals = folder / "terminals";
    // The space in the name checks that the entry's Path is taken as a whole and not split like a
    // command line.
    const auto work = folder / "work space";
    for (const auto& made : {bin, terminals, work, folder / "applications"})
        std::filesystem::create_directories(made);
    const auto log = folder / "log";
    // Each stub logs its name, working folder and arguments, separated by bars. A run of "worker"
    // without arguments therefore ends in an empty last field.
    const auto stub = [&](const std::filesystem::path& where, const std::string& name) {
        ASSERT_FALSE(fileio::writeAtomically(
            (where / name).string(), "#!/bin/sh\necho \"" + name + "|$PWD|$*\" >> '" + log.string() + "'\n",
            0755));
    };
    stub(bin, "top");
    stub(bin, "worker");
    stub(bin, "xdg-open");
    // Both terminals are on the same PATH, so the choice between them has to come from
    // XDG_CURRENT_DESKTOP and not from which one happens to be installed.
    stub(terminals, "gnome-terminal");
    stub(terminals, "konsole");
    const auto entry = [&](const std::string& id, const std::string& lines) {
        const auto path = folder / "applications" / (id + ".desktop");
        EXPECT_FALSE(fileio::writeAtomically(path.string(), "[Desktop Entry]\nType=Application\n" + lines));
        return path.string();
    };
    const std::string top = entry("org.example.Top", "Name=Top\nExec=top -d 2 %U\nTerminal=true\n");
    const std::string worker =
        entry("org.example.Worker", "Name=Worker\nExec=worker\nPath=" + work.string() + "\n");
    // An entry without a Path starts in the user's home folder, so the console cases expect this
    // folder in the log.
    const std::string home = paths::homeFolder();
    const std::string programs = "PATH=" + bin.string();
    const std::string withTerminals = programs + ":" + terminals.string();

    struct Case {
        std::string name;
        std::string entry;
        std::vector<std::string> environment;
        std::string log;
        std::vector<fakes::Toast::Shown> shown;
    };
    // In the first case the list "ubuntu:GNOME" selects gnome-terminal, which takes the command
    // after "--"; konsole takes it after "-e". Both get the resolved path of "top" with "-d 2",
    // since %U has nothing to stand for. With no terminal on PATH the log stays empty and the
    // toast explains.
    const std::vector<Case> cases{
        {"a console program runs in GNOME's terminal",
         top,
         {withTerminals, "XDG_CURRENT_DESKTOP=ubuntu:GNOME"},
         "gnome-terminal|" + home + "|-- " + (bin / "top").string() + " -d 2\n",
         {}},
        {"and in KDE's",
         top,
         {withTerminals, "XDG_CURRENT_DESKTOP=KDE"},
         "konsole|" + home + "|-e " + (bin / "top").string() + " -d 2\n",
         {}},
        {"a console program with no terminal to run in",
         top,
         {programs, "XDG_CURRENT_DESKTOP=GNOME"},
         "",
         {{"“Top” could not be opened", "It runs in a terminal, and no terminal program was found.", true,
           ToastPresenter::Detail::sentence}}},
        {"a program starts in its Path folder", worker, {programs}, "worker|" + work.string() + "|\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a log that does not exist yet is no error, so this also works for the first
        // case.
        std::filesystem::remove(log);
        toast->shown.clear();
        // The activator is a temporary and is gone at the end of this statement, before the queues
        // run. The queued work must therefore hold what it needs by itself.
        realActivator(c.environment)->activate(fileRow(c.entry), 0);
        background.runAll();
        main->runAll();
        // A missing log reads as empty text, which is how the case that starts nothing is
        // expressed.
        EXPECT_EQ(fileio::readFile(log.string()).value_or(""), c.log);
        EXPECT_EQ(toast->shown, c.shown);
    }
}

// What a desktop entry's program starts is recorded with the entry's id, so that Force Quit can
// tell the entry's processes by descent: the program (a script) and the program it runs.
TEST_F(RowActivatorTest, WhatADesktopEntryStartsIsRecordedWithTheEntrysId) {
    std::filesystem::create_directories(folder / "applications");
    const auto pids = folder / "pids";
    const auto program = folder / "waiting";
    // The script starts a child, writes its own id and the child's, and waits. The wait keeps the
    // parent alive, so both processes still exist when their descent is checked.
    ASSERT_FALSE(fileio::writeAtomically(
        program.string(), "#!/bin/sh\nsleep 600 &\necho \"$$ $!\" > '" + pids.string() + "'\nwait\n", 0755));
    const auto entry = folder / "applications" / "org.example.Waiting.desktop";
    ASSERT_FALSE(fileio::writeAtomically(
        entry.string(),
        "[Desktop Entry]\nType=Application\nName=Waiting\nExec=" + program.string() + " %F\n"));
    const auto launched = std::make_shared<LaunchedPrograms>();
    // Passing null for the toast selects the fixture's fake. The record is held by the test as
    // well, so it outlives the temporary activator and can be asked afterwards.
    realActivator({"PATH=/usr/bin:/bin"}, nullptr, launched)->activate(fileRow(entry.string()), 0);
    background.runAll();
    main->runAll();
    const auto started = testing::ProcessWatch::pidsIn(fileio::readFile(pids.string()).value_or(""));
    ASSERT_EQ(started.size(), 2u);
    testing::ProcessWatch watch(started);
    EXPECT_TRUE(toast->shown.empty());
    // Both the script and its sleeping child must belong to the entry. The second check keeps a
    // record that says yes to any id from passing.
    for (const pid_t pid : started) {
        EXPECT_TRUE(launched->descends(pid, "org.example.Waiting")) << pid;
        EXPECT_FALSE(launched->descends(pid, "org.example.Other")) << pid;
    }
    // The test process started the entry but does not descend from it. Counting it would make
    // Force Quit reach the launching program itself.
    EXPECT_FALSE(launched->descends(::getpid(), "org.example.Waiting"));
}

// Real desktop entries that cannot start, with stub programs on PATH and a stub opener that
// writes down what it gets: each says why, and nothing is started or handed to the opener
// (whose desktop might run the entry after all).
TEST_F(RowActivatorTest, AnEntryThatCannotStartSaysWhyAndNothingReachesTheOpener) {
    const auto bin = folder / "bin";
    const auto terminals = folder / "terminals";
    const auto locked = folder / "locked";
    for (const auto& made : {bin, terminals, locked, folder / "applications"})
        std::filesystem::create_directories(made);
    // With no permissions at all, an ordinary user cannot enter the folder. The entry that names
    // it as its working folder fails there although its program exists.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const auto log = folder / "log";
    const auto stub = [&](const std::filesystem::path& where, const std::string& name) {
        ASSERT_FALSE(
            fileio::writeAtomically((where / name).string(),
                                    "#!/bin/sh\necho \"" + name + " $*\" >> '" + log.string() + "'\n", 0755));
    };
    for (const char* name : {"xdg-open", "myapp", "gone"})
        stub(bin, name);
    stub(terminals, "gnome-terminal");
    const std::string searchPath = bin.string() + ":" + terminals.string();
    // The id serves as both file name and Name, so the expected toast title can be worked out from
    // the path alone.
    const auto entry = [&](const std::string& id, const std::string& lines) {
        const auto path = folder / "applications" / (id + ".desktop");
        EXPECT_FALSE(fileio::writeAtomically(path.string(),
                                             "[Desktop Entry]\nType=Application\nName=" + id + "\n" + lines));
        return path.string();
    };
    // Read as an installed application, then its program goes.
    const std::string removed = entry("Removed", "Exec=gone\nTryExec=gone\n");
    // Proves that the entry was valid while "gone" existed, so the later failure comes from the
    // missing program and not from a badly written entry.
    ASSERT_TRUE(DesktopEntry::isApplicationEntry(removed, searchPath));
    std::filesystem::remove(bin / "gone");

    const auto notFound = [](const std::string& program) {
        return "Its program “" + program + "” was not found.";
    };
    const std::string unreadable = "Its desktop entry cannot be read.";
    struct Case {
        std::string entry;
        std::string detail;
    };
    // "InATerminal" must name the missing program even though a terminal is available. "Relative"
    // fails although a "myapp" is on PATH, because a path with a slash is not searched for.
    // "FileAsFolder" names something that exists but is no folder, and gets the same sentence as a
    // folder that is missing.
    const std::vector<Case> cases{
        {removed, notFound("gone")},
        {entry("NotOnPath", "Exec=no-such-app %U\n"), notFound("no-such-app")},
        {entry("InATerminal", "Exec=no-such-app\nTerminal=true\n"), notFound("no-such-app")},
        {entry("Relative", "Exec=./myapp\n"), notFound("./myapp")},
        {entry("Unterminated", "Exec=\"myapp --new-window\n"), unreadable},
        {entry("NoExec", "Comment=nothing to run\n"), unreadable},
        {entry("LockedFolder", "Exec=myapp\nPath=" + locked.string() + "\n"),
         locked.string() + ": Permission denied"},
        {entry("MissingFolder", "Exec=myapp\nPath=" + (folder / "nowhere").string() + "\n"),
         "Its working folder “" + (folder / "nowhere").string() + "” was not found."},
        {entry("FileAsFolder", "Exec=myapp\nPath=" + (bin / "myapp").string() + "\n"),
         "Its working folder “" + (bin / "myapp").string() + "” was not found."},
        {entry("AbsoluteMissing", "Exec=/nonexistent/prog %U\n"), notFound("/nonexistent/prog")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::filesystem::remove(log);
        toast->shown.clear();
        const auto rows = realActivator({"PATH=" + searchPath, "XDG_CURRENT_DESKTOP=GNOME", "LANG=C"});
        rows->activate(fileRow(c.entry), 0);
        // As an ordinary user would: the superuser's rights enter any folder.
        ASSERT_TRUE(testing::runWithoutRightsOverride([&] { background.runAll(); }));
        main->runAll();
        EXPECT_EQ(fileio::readFile(log.string()).value_or(""), "") << "nothing started, nothing opened";
        // Turns ".../applications/Removed.desktop" into "Removed", the same text as the entry's
        // Name.
        const std::string name = paths::deletingExtension(paths::lastComponent(c.entry));
        EXPECT_EQ(toast->shown,
                  (std::vector<fakes::Toast::Shown>{{"“" + name + "” could not be opened", c.detail, true,
                                                     ToastPresenter::Detail::sentence}}));
    }
    // Gives the owner access again, because TearDown has to list this folder in order to delete
    // it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// In Japanese: a program named by an absolute path that is not there is said as one missing
// from PATH is, in the user's words, never as the system's English "No such file or directory";
// a line break in the program or the folder as the entry names them stays inside the quotation
// marks on one line.
TEST_F(RowActivatorTest, AnEntryThatCannotStartSaysWhyInTheUsersLanguageOnOneLine) {
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(folder / "applications");
    // The log is not cleared between cases. It is read once at the end, so a start in any of them
    // would show.
    const auto log = folder / "log";
    ASSERT_FALSE(fileio::writeAtomically((bin / "myapp").string(),
                                         "#!/bin/sh\necho started >> '" + log.string() + "'\n", 0755));
    const auto entry = [&](const std::string& id, const std::string& lines) {
        const auto path = folder / "applications" / (id + ".desktop");
        EXPECT_FALSE(fileio::writeAtomically(path.string(),
                                             "[Desktop Entry]\nType=Application\nName=" + id + "\n" + lines));
        return path.string();
    };
    const std::string work = (folder / "work").string();
    struct Case {
        std::string entry;
        std::string detail;
    };
    // The doubled backslash puts a backslash and an "n" into the file, which the desktop entry
    // format reads as a line break. The message shows U+FFFD in its place. In the last case
    // "myapp" exists, so the name reported must come from TryExec.
    const std::vector<Case> cases{
        {entry("Absolute", "Exec=/nonexistent/prog\n"),
         "アプリのプログラム「/nonexistent/prog」が見つかりませんでした。"},
        {entry("TwoLineExec", "Exec=\"zz-missing\\nSECOND LINE\"\n"),
         "アプリのプログラム「zz-missing\uFFFDSECOND LINE」が見つかりませんでした。"},
        {entry("TwoLinePath", "Exec=myapp\nPath=" + work + "\\nSECOND LINE\n"),
         "アプリの作業フォルダ「" + work + "\uFFFDSECOND LINE」が見つかりませんでした。"},
        {entry("TwoLineTryExec", "Exec=myapp\nTryExec=zz-missing\\nSECOND LINE\n"),
         "アプリのプログラム「zz-missing\uFFFDSECOND LINE」が見つかりませんでした。"},
    };
    // The language is set after the entries are written and before the first activation, because
    // the messages are made while the rows are activated and the queues run.
    l10n::setLanguage("ja");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        toast->shown.clear();
        const auto rows = realActivator({"PATH=" + bin.string(), "LANG=ja_JP.UTF-8"});
        rows->activate(fileRow(c.entry), 0);
        background.runAll();
        main->runAll();
        // Stops the test before the first toast is read if there is none, since the checks below
        // index into the list.
        ASSERT_EQ(toast->shown.size(), 1u);
        EXPECT_EQ(toast->shown[0].detail, c.detail);
        EXPECT_EQ(toast->shown[0].detail.find('\n'), std::string::npos);
        EXPECT_EQ(toast->shown[0].detail.find("No such file"), std::string::npos);
    }
    // The language is global to the program and outlives the fixture, and other tests here compare
    // English text.
    l10n::setLanguage("en");
    EXPECT_EQ(fileio::readFile(log.string()).value_or(""), "") << "nothing started";
}

// In the real toast: what the desktop's opener printed is set in the fixed font, as everything a
// tool printed is; the program's own sentence in the text font.
TEST_F(RowActivatorTest, WhatTheOpenerPrintedIsSetInTheFixedFontAndOurOwnSentenceInTheTextFont) {
    // The fonts and the card below need a running Qt application, which the other tests in this
    // fixture do without.
    testing::qtTestApp();
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(folder / "applications");
    ASSERT_FALSE(fileio::writeAtomically(
        (bin / "xdg-open").string(), "#!/bin/sh\necho 'xdg-open: no method available' >&2; exit 3\n", 0755));
    const auto missing = folder / "applications" / "Missing.desktop";
    ASSERT_FALSE(fileio::writeAtomically(
        missing.string(), "[Desktop Entry]\nType=Application\nName=Missing\nExec=no-such-app\n"));
    auto card = std::make_shared<ActionToast>(nullptr);
    const auto rows =
        realActivator({"PATH=" + bin.string(), "LANG=C"}, std::make_shared<ActionToastPresenter>(card));
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // If the system used one family for both, the check for the fixed font would pass whatever the
    // toast did, so the test stops here.
    ASSERT_NE(fixed, QApplication::font().family())
        << "the two fonts must differ for this test to tell them apart";
    // Finds the detail line by position, as the third label in the card's window. A label added
    // ahead of it would shift the index. The lookup is repeated on each call, so it reads the card
    // as it is at that moment.
    auto detail = [&] { return card->window()->findChildren<QLabel*>().at(2); };

    rows->activate(fileRow((folder / "budget.xyz").string()), 0);
    background.runAll();
    main->runAll();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(detail()->text().toStdString(), "xdg-open: no method available");
    EXPECT_EQ(detail()->font().family(), fixed);

    // No queue is run after this activation: a program missing from PATH is noticed during
    // activate, and the toast is already up when it returns.
    rows->activate(fileRow(missing.string()), 0);
    EXPECT_EQ(detail()->text().toStdString(), "Its program “no-such-app” was not found.");
    EXPECT_NE(detail()->font().family(), fixed);
}

// Activated with Command held, to show that a modifier does not give the row an action either. An
// empty event list means the panel was not even asked to hide.
TEST_F(RowActivatorTest, AHintRowDoesNothingAndLeavesThePanelOpen) {
    activator->activate(row("hint", Suggestion::Hint{}), PanelModel::commandFlag);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(pasteboard->text);
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_TRUE(background.work.empty());
}

TEST_F(RowActivatorTest, AScriptRunsOffTheMainThreadAndItsOutcomeIsToasted) {
    // The fake launcher hands this back for the next run: exit code 0, then the standard output.
    // Its final newline is gone in the toast.
    launcher.results.push_back({0, "Backed up 12 files\n", "", false, false, std::nullopt});
    activator->activate(
        row("script-x", Suggestion::Script{UserScript{"/home/ann/bin/Backup.sh", UserScript::Kind::shell}}),
        0);
    EXPECT_EQ(events, (std::vector<std::string>{"hide"}));
    EXPECT_TRUE(launcher.requests.empty()); // nothing runs on the main thread
    background.runAll();
    ASSERT_EQ(launcher.requests.size(), 1u);
    // A shell script is passed to bash as an argument, so the file itself need not be executable.
    // The title drops the extension: "Backup.sh" becomes "Backup".
    EXPECT_EQ(launcher.requests[0].tool, "/bin/bash");
    EXPECT_EQ(launcher.requests[0].arguments, (std::vector<std::string>{"/home/ann/bin/Backup.sh"}));
    EXPECT_EQ(launcher.requests[0].timeLimit, 60);
    EXPECT_TRUE(toast->shown.empty()); // the toast waits for the main thread
    main->runAll();
    EXPECT_EQ(toast->shown,
              (std::vector<fakes::Toast::Shown>{{"“Backup” finished", "Backed up 12 files", false}}));
}

TEST_F(RowActivatorTest, AFailingScriptShowsAFailedToast) {
    // Exit code 2 with nothing on standard output, so the toast's detail has to come from the
    // error output.
    launcher.results.push_back({2, "", "disk full\n", false, false, std::nullopt});
    activator->activate(row("s", Suggestion::Script{UserScript{"/x/Sync.sh", UserScript::Kind::shell}}), 0);
    background.runAll();
    main->runAll();
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].title, "“Sync” failed (exit code 2)");
    EXPECT_EQ(toast->shown[0].detail, "disk full");
    EXPECT_TRUE(toast->shown[0].failed);
    EXPECT_EQ(toast->shown[0].kind, fakes::Toast::Detail::output) << "what the script printed";
}

// What the program says itself is set in the text font; what a script printed in the fixed one.
TEST_F(RowActivatorTest, AScriptThatPrintedNothingSaysSoInTheTextFont) {
    launcher.results.push_back({0, "", "", false, false, std::nullopt});
    activator->activate(row("s", Suggestion::Script{UserScript{"/x/Sync.sh", UserScript::Kind::shell}}), 0);
    background.runAll();
    main->runAll();
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                {"“Sync” finished", "No output", false, fakes::Toast::Detail::sentence}}));
}

TEST_F(RowActivatorTest, AnAppleScriptIsReportedAsNotAvailableWithoutRunningAnything) {
    activator->activate(
        row("s", Suggestion::Script{UserScript{"/x/Mail.scpt", UserScript::Kind::appleScript}}), 0);
    // Both queues are run although nothing should be waiting, so a script sent to the background
    // by mistake would appear among the requests.
    background.runAll();
    main->runAll();
    EXPECT_TRUE(launcher.requests.empty());
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].title, "“Mail” could not start");
    EXPECT_EQ(toast->shown[0].detail, "AppleScript is not available on this system");
    EXPECT_TRUE(toast->shown[0].failed);
    EXPECT_EQ(toast->shown[0].kind, fakes::Toast::Detail::sentence);
}

TEST_F(RowActivatorTest, AShortcutsOutputFileReplacesItsOutputAndIsDeletedAfterwards) {
    std::string outputFile;
    // Plays the part of the shortcuts tool, which writes its result to the path in the last
    // argument. The path is kept so that the test can look for the file after the run.
    launcher.onRun = [&](const ChildProcessLauncher::Request& request) {
        outputFile = request.arguments.back();
        ASSERT_FALSE(fileio::writeAtomically(outputFile, "It is 21 °C\n"));
    };
    // Standard output differs from the file's text on purpose: the toast must show "It is 21 °C"
    // and not "ignored".
    launcher.results.push_back({0, "ignored\n", "", false, false, std::nullopt});
    activator->activate(row("shortcut-1", Suggestion::Shortcut{ShortcutItem{"Weather", "AB-12"}}), 0);
    background.runAll();
    main->runAll();
    ASSERT_EQ(launcher.requests.size(), 1u);
    const auto& args = launcher.requests[0].arguments;
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(launcher.requests[0].tool, "/usr/bin/shortcuts");
    EXPECT_EQ(args[0], "run");
    EXPECT_EQ(args[1], "AB-12");
    EXPECT_EQ(args[2], "--output-path");
    const std::string name = std::filesystem::path(outputFile).filename().string();
    EXPECT_EQ(std::filesystem::path(outputFile).parent_path(), folder);
    // rfind with position 0 tests for a prefix without searching the rest of the name.
    EXPECT_EQ(name.rfind("tarvello-shortcut-", 0), 0u);
    // The fixed parts are 18 characters in front and 4 for ".txt"; with the 36 generated ones
    // between them the name is 58 long.
    EXPECT_EQ(name.size(), std::string("tarvello-shortcut-").size() + 36 + 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    // The text was read into the toast before the file was removed, and no result stays behind in
    // the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{{"“Weather” finished", "It is 21 °C", false}}));
}

TEST_F(RowActivatorTest, AFailedShortcutKeepsItsOwnOutputAndItsFileIsDeletedToo) {
    std::string outputFile;
    launcher.onRun = [&](const ChildProcessLauncher::Request& request) {
        outputFile = request.arguments.back();
        ASSERT_FALSE(fileio::writeAtomically(outputFile, "partial"));
    };
    // Exit code 1 decides against the output file: "partial" was written, yet the toast shows the
    // error text. The file is deleted as it is after a success.
    launcher.results.push_back({1, "", "The Shortcut stopped\n", false, false, std::nullopt});
    activator->activate(row("shortcut-1", Suggestion::Shortcut{ShortcutItem{"Weather", "AB-12"}}), 0);
    background.runAll();
    main->runAll();
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].detail, "The Shortcut stopped");
    EXPECT_TRUE(toast->shown[0].failed);
}

TEST_F(RowActivatorTest, DryRunReportsScriptsAndShortcutsAndRunsNothing) {
    // Replaces the activator from SetUp with one in dry-run mode before any row is activated.
    build(true);
    activator->activate(
        row("s", Suggestion::Script{UserScript{"/x/Backup Photos.sh", UserScript::Kind::shell}}), 0);
    activator->activate(row("sc", Suggestion::Shortcut{ShortcutItem{"Weather", "AB-12"}}), 0);
    // The toasts checked below were shown during activate itself, as nothing was queued for either
    // thread to do.
    EXPECT_TRUE(background.work.empty());
    EXPECT_TRUE(launcher.requests.empty());
    ASSERT_EQ(toast->shown.size(), 2u);
    // The detail is the command with its arguments joined by spaces and without quotes, so the
    // space in "Backup Photos.sh" appears as it is.
    EXPECT_EQ(toast->shown[0],
              (fakes::Toast::Shown{"Dry run: Backup Photos", "/bin/bash /x/Backup Photos.sh", false}));
    EXPECT_EQ(toast->shown[1].title, "Dry run: Weather");
    // Compares just the start, because the rest of the file name is generated.
    EXPECT_EQ(toast->shown[1].detail.rfind(
                  "/usr/bin/shortcuts run AB-12 --output-path " + folder.string() + "/tarvello-shortcut-", 0),
              0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder)); // no output file touched
}

// A dry run holds back scripts, shortcuts and system actions. These three rows go the usual way
// and leave the toast empty.
TEST_F(RowActivatorTest, DryRunNeverAppliesToOpeningRevealingAndCopying) {
    build(true);
    activator->activate(fileRow("/tmp/a.txt"), 0);
    activator->activate(fileRow("/tmp/a.txt"), PanelModel::commandFlag);
    activator->activate(row("calc", Suggestion::Calculation{"7"}), 0);
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{"/tmp/a.txt"}));
    EXPECT_EQ(workspace->revealed, (std::vector<std::string>{"/tmp/a.txt"}));
    EXPECT_EQ(pasteboard->text, "7");
    EXPECT_TRUE(toast->shown.empty());
}

TEST_F(RowActivatorTest, SystemRowsHideFirstThenGoToTheSystemActions) {
    // The fake bus reports GNOME's session manager as present, and the fake alert has a yes ready.
    // A restart needs both here: a service to ask and the user's consent.
    bus->owners = {"org.gnome.SessionManager"};
    alerts->answers = {true};
    activator->activate(row("sys-restart", Suggestion::System{"restart"}), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"hide"}));
    // The question is asked during activate, after the panel has been hidden. The call on the bus
    // waits for the background queue, which runs next.
    ASSERT_EQ(alerts->asked.size(), 1u);
    background.runAll();
    ASSERT_EQ(bus->calls.size(), 1u);
    EXPECT_EQ(bus->calls[0].method, "RequestReboot");
}

} // namespace
} // namespace tarvello
