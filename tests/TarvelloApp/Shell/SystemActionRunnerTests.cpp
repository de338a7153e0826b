/*
 * Drives the runner of system actions with action ids and checks what reaches the desktop: tools,
 * bus calls, quits, questions and toasts, all played by fakes. Questions and directly started
 * programs are answered within the call, while waited tools and bus calls stay queued until
 * settle() runs the background work and then the main thread's. The force quit tests instead fire
 * the fake scheduler's checks one by one and change what still runs in between. The fakes keep
 * their records for a whole test, so loops over cases clear what they compare.
 */
#include "Shell/SystemActionRunner.h"

#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "TarvelloApp/Shell/ShellFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tarvello {
namespace {

// Compares the whole NAME=value entry, so the same name with another value does not count as
// found.
bool hasEntry(const std::vector<std::string>& environment, const std::string& entry) {
    return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

// Holds the fakes and a runner wired to them. A test sets up answers and results in the fakes,
// calls the runner, and reads the fakes' records afterwards.
class SystemActionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { build(false); }

    // Replaces the runner by a new one on the same fakes, so records and queued answers survive a
    // rebuild. A test that changes `environment` has to call this again, because the entries are
    // handed over here. Without a scheduler the runner has no means to check on a force quit
    // later.
    void build(bool dryRun, bool withScheduler = true) {
        SystemActionRunner::Services services;
        services.alerts = alerts;
        services.toast = toast;
        services.starter = starter;
        services.bus = bus;
        services.applications = applications;
        if (withScheduler) services.scheduler = scheduler;
        services.background = background.executor();
        services.main = main;
        // The launcher is passed as a plain pointer and the background executor holds the address
        // of its fake, so both must outlive the runner.
        services.launcher = &launcher;
        services.environment = environment;
        services.dryRun = dryRun;
        runner = std::make_unique<SystemActionRunner>(services);
    }

    // Background work goes first because its outcome, such as a failed toast, is posted to the
    // main thread. This is one pass: background work queued by the main thread's part would stay
    // in the queue.
    void settle() {
        background.runAll();
        main->runAll();
    }

    // Questions asked are left out on purpose of this answer: a cancelled action has asked one and
    // still counts as nothing done, so tests look at alerts->asked themselves. Background work
    // still waiting counts as something happening, which is why no settle() is needed first.
    bool nothingHappened() const {
        return starter->starts.empty() && launcher.requests.empty() && bus->calls.empty() &&
               applications->quits.empty() && applications->forced.empty() && toast->shown.empty() &&
               background.work.empty();
    }

    std::shared_ptr<fakes::Toast> toast = std::make_shared<fakes::Toast>();
    std::shared_ptr<fakes::Alerts> alerts = std::make_shared<fakes::Alerts>();
    std::shared_ptr<fakes::Starter> starter = std::make_shared<fakes::Starter>();
    std::shared_ptr<fakes::Bus> bus = std::make_shared<fakes::Bus>();
    std::shared_ptr<fakes::Applications> applications = std::make_shared<fakes::Applications>();
    std::shared_ptr<fakes::Scheduler> scheduler = std::make_shared<fakes::Scheduler>();
    std::shared_ptr<fakes::Main> main = std::make_shared<fakes::Main>();
    fakes::Background background;
    fakes::Launcher launcher;
    // LC_ALL is German here so that a test can tell a tool run in the C locale from one that got
    // the program's own environment.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=de_DE.UTF-8", "HOME=/home/ann"};
    // Declared last, so it is destroyed first, while the fakes it points to still exist.
    std::unique_ptr<SystemActionRunner> runner;
};

TEST_F(SystemActionRunnerTest, ToolsRunOffTheMainThreadInTheCLocaleWithoutAnAlert) {
    struct Case {
        std::string id;
        std::string tool;
        std::vector<std::string> args;
    };
    // None of these ids asks a question. If one did, the empty answer queue would mean Cancel and
    // no request would be recorded.
    for (const auto& c : std::vector<Case>{{"sleep", "/usr/bin/systemctl", {"suspend"}},
                                           {"displaysleep", "/usr/bin/xset", {"dpms", "force", "off"}},
                                           {"screensaver", "/usr/bin/xdg-screensaver", {"activate"}}}) {
        SCOPED_TRACE(c.id);
        // The launcher keeps its requests from case to case; without this the count of 1 below
        // would fail from the second case on.
        launcher.requests.clear();
        runner->runSystem(c.id);
        EXPECT_TRUE(launcher.requests.empty()) << "nothing waits on the main thread";
        settle();
        ASSERT_EQ(launcher.requests.size(), 1u);
        EXPECT_EQ(launcher.requests[0].tool, c.tool);
        EXPECT_EQ(launcher.requests[0].arguments, c.args);
        // A waited tool must carry a time limit, or one that hangs would hold its background work
        // forever.
        EXPECT_EQ(launcher.requests[0].timeLimit, SystemActionRunner::toolLimit);
        EXPECT_TRUE(hasEntry(launcher.requests[0].environment, "LC_ALL=C"));
        // The C locale has to replace the German entry, not stand beside it, since a child given
        // both could read either.
        EXPECT_FALSE(hasEntry(launcher.requests[0].environment, "LC_ALL=de_DE.UTF-8"));
        EXPECT_TRUE(hasEntry(launcher.requests[0].environment, "HOME=/home/ann"));
    }
    EXPECT_TRUE(starter->starts.empty());
    EXPECT_TRUE(alerts->asked.empty());
    EXPECT_TRUE(toast->shown.empty()) << "success is silent";
}

TEST_F(SystemActionRunnerTest, ConfirmedActionsAskFirstAndCancelLeavesEverythingAsItWas) {
    for (const std::string id : {"restart", "shutdown", "logout", "emptytrash"}) {
        SCOPED_TRACE(id);
        alerts->asked.clear();
        runner->runSystem(id); // no answer queued: Cancel
        ASSERT_EQ(alerts->asked.size(), 1u);
        // The value is dereferenced without a test because these four ids have a confirmation; an
        // id without one must not be added to the list.
        EXPECT_EQ(alerts->asked[0], *SystemCommands::confirmation(id));
        EXPECT_TRUE(nothingHappened());
    }
}

TEST_F(SystemActionRunnerTest, EmptyingTheTrashRunsGioAfterTheConfirmation) {
    // One confirming answer is enough here. A second question would find the queue empty, count as
    // Cancel and leave no request.
    alerts->answers = {true};
    runner->runSystem("emptytrash");
    settle();
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].tool, "/usr/bin/gio");
    EXPECT_EQ(launcher.requests[0].arguments, (std::vector<std::string>{"trash", "--empty"}));
    EXPECT_TRUE(hasEntry(launcher.requests[0].environment, "LC_ALL=C"));
    EXPECT_TRUE(toast->shown.empty());
}

// Where the desktop has no Trash service, gio ends with status 0 and empties nothing: the home
// Trash is looked at afterwards, and items still in it are said.
TEST_F(SystemActionRunnerTest, EmptyingTheTrashSaysSoWhenItemsAreStillInIt) {
    // The process number keeps test programs that run at the same time out of each other's folder.
    const std::filesystem::path home =
        std::filesystem::path(::testing::TempDir()) / ("tarvello-trash-" + std::to_string(::getpid()));
    const std::filesystem::path trash = home / "data" / "Trash";
    // Starts from an empty folder and puts two items in the Trash, a file and a folder, each with
    // its record under info. Removing the old tree first makes a case independent of what the one
    // before left.
    const auto fill = [&] {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(trash / "files" / "old folder");
        std::filesystem::create_directories(trash / "info");
        std::ofstream(trash / "files" / "report.txt") << "draft";
        std::ofstream(trash / "info" / "report.txt.trashinfo") << "[Trash Info]\nPath=/home/ann/report.txt\n";
        std::ofstream(trash / "info" / "old folder.trashinfo") << "[Trash Info]\nPath=/home/ann/old folder\n";
    };
    // Leaves both folders in place but empty, so the case that uses it also shows that bare files
    // and info folders do not count as items.
    const auto emptyTrash = [&](const ChildProcessLauncher::Request&) {
        for (const char* part : {"files", "info"}) {
            std::filesystem::remove_all(trash / part);
            std::filesystem::create_directories(trash / part);
        }
    };
    struct Case {
        std::string name;
        // An empty function in `gio` means the tool touches nothing: the fake launcher calls onRun
        // only when it is set.
        std::function<void()> before;                                  // the Trash as gio finds it
        std::function<void(const ChildProcessLauncher::Request&)> gio; // what gio does
        std::string gioError;
        std::vector<fakes::Toast::Shown> shown;
    };
    const std::string stillThere = "The items are still in the Trash; the desktop may have no Trash service.";
    // The program's own sentence in the text font; what gio printed in the fixed one.
    const auto sentence = fakes::Toast::Detail::sentence;
    // What decides is the Trash after the tool ended: items left give a failed toast, an empty or
    // absent Trash gives none. When the tool printed something, that text, without its line end,
    // takes the place of the program's own sentence.
    const std::vector<Case> cases{
        {"gio without a Trash service",
         fill,
         nullptr,
         "",
         {{"That action did not run", stillThere, true, sentence}}},
        {"what it printed is the reason",
         fill,
         nullptr,
         "gio: Some warning\n",
         {{"That action did not run", "gio: Some warning", true}}},
        {"only a record left",
         [&] {
             // With the files folder gone, the two records in info remain, and they alone are
             // enough for the Trash to count as not emptied.
             fill();
             std::filesystem::remove_all(trash / "files");
         },
         nullptr,
         "",
         {{"That action did not run", stillThere, true, sentence}}},
        {"gio that empties it", fill, emptyTrash, "", {}},
        {"no Trash at all", [&] { std::filesystem::remove_all(home); }, nullptr, "", {}},
    };
    // XDG_DATA_HOME moves the home Trash to data/Trash in the temporary folder, where fill() puts
    // its items. The runner is rebuilt so that it gets these entries.
    environment = {"PATH=/usr/bin:/bin", "HOME=/home/ann", "XDG_DATA_HOME=" + (home / "data").string()};
    build(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        toast->shown.clear();
        alerts->answers = {true};
        launcher.onRun = c.gio;
        // The status is 0 in all cases, so a failed toast can come only from the look at the Trash
        // afterwards.
        launcher.results = {{0, "", c.gioError, false, false, std::nullopt}};
        runner->runSystem("emptytrash");
        settle();
        EXPECT_EQ(toast->shown, c.shown);
    }
    // The fixture's launcher outlives this test's local variables, and the function may refer to
    // them, so it is dropped here.
    launcher.onRun = nullptr;
    std::filesystem::remove_all(home);
}

// A tool that fails, cannot start or outlives its limit says why in a failed toast: what it
// printed in the fixed font, why it did not start or finish in the text font.
TEST_F(SystemActionRunnerTest, AToolThatFailsShowsItsMessage) {
    using Detail = fakes::Toast::Detail;
    struct Case {
        std::string id;
        ChildProcessLauncher::Result result;
        std::string detail;
        Detail kind;
    };
    // The reason is chosen in these cases from what the result holds: the error output, the
    // standard output when the error output is empty, the text of a failed start, or the program's
    // own sentence for a run past its limit. The line end of printed text is cut off.
    const std::vector<Case> cases{
        {"emptytrash",
         {1, "", "gio: trash:///: Operation not supported\n", false, false, std::nullopt},
         "gio: trash:///: Operation not supported",
         Detail::output},
        {"displaysleep",
         {1, "server does not have extension for dpms option\n", "", false, false, std::nullopt},
         "server does not have extension for dpms option",
         Detail::output},
        {"sleep",
         {-1, "", "", false, false, std::string("No such file or directory")},
         "No such file or directory",
         Detail::sentence},
        {"screensaver",
         {143, "", "", true, false, std::nullopt},
         "It did not finish in time.",
         Detail::sentence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        toast->shown.clear();
        // Only emptytrash uses this answer. Assigning a new queue, not adding to it, keeps unused
        // answers from piling up over the cases.
        alerts->answers = {true};
        launcher.results = {c.result};
        runner->runSystem(c.id);
        settle();
        EXPECT_EQ(toast->shown,
                  (std::vector<fakes::Toast::Shown>{{"That action did not run", c.detail, true, c.kind}}));
    }
}

TEST_F(SystemActionRunnerTest, DryRunReportsThePlanAfterTheConfirmationAndRunsNothing) {
    build(true);
    runner->runSystem("sleep");
    // Queued right before the one action of the three that asks. The sleep before it and the lock
    // after it use no answer.
    alerts->answers = {true};
    runner->runSystem("restart");
    runner->runSystem("lock");
    // No settle() comes before these lines: a dry run shows its toast within the call and queues
    // no background work.
    EXPECT_TRUE(starter->starts.empty());
    EXPECT_TRUE(background.work.empty());
    EXPECT_TRUE(bus->calls.empty());
    ASSERT_EQ(toast->shown.size(), 3u);
    EXPECT_EQ(toast->shown[0], (fakes::Toast::Shown{"Dry run: sleep", "/usr/bin/systemctl suspend", false}));
    EXPECT_EQ(toast->shown[1].title, "Dry run: restart");
    EXPECT_EQ(toast->shown[1].detail, SystemCommands::describe(*SystemCommands::plan("restart")));
    EXPECT_EQ(toast->shown[2].title, "Dry run: lock");
    // No session manager is on the bus, yet the restart asked once: a dry run stops at the plan
    // and never gets to the second question of the direct way. That question would have found no
    // answer and cancelled.
    EXPECT_EQ(alerts->asked.size(), 1u);
}

// The question is a real one in a dry run too. With no answer queued it is cancelled, and then not
// even the plan is shown.
TEST_F(SystemActionRunnerTest, DryRunStillHonoursACancelledConfirmation) {
    build(true);
    runner->runSystem("shutdown");
    EXPECT_EQ(alerts->asked.size(), 1u);
    EXPECT_TRUE(toast->shown.empty());
}

TEST_F(SystemActionRunnerTest, UnknownIdsDoNothingAtAll) {
    // An id that is not known is dropped before any question or toast, so the user sees no sign of
    // it.
    runner->runSystem("launch-rockets");
    runner->runSystem("");
    EXPECT_TRUE(nothingHappened());
    EXPECT_TRUE(alerts->asked.empty());
}

TEST_F(SystemActionRunnerTest, SessionActionsGoToTheFirstSessionManagerOnTheBus) {
    // Two managers have an owner, but just one call may go out; a second would ask another service
    // to end the same session.
    bus->owners = {"org.kde.Shutdown", "org.xfce.SessionManager"};
    alerts->answers = {true};
    runner->runSystem("shutdown");
    EXPECT_TRUE(bus->calls.empty()); // the call waits for its answer off the main thread
    settle();
    ASSERT_EQ(bus->calls.size(), 1u);
    EXPECT_EQ(bus->calls[0].service, "org.kde.Shutdown");
    EXPECT_EQ(bus->calls[0].method, "logoutAndShutdown");
    EXPECT_TRUE(starter->starts.empty());
    EXPECT_TRUE(toast->shown.empty());
    // Finding a session manager saves the second question, which belongs to the direct way.
    EXPECT_EQ(alerts->asked.size(), 1u);
}

TEST_F(SystemActionRunnerTest, ASessionManagerThatRefusesShowsAFailedToast) {
    bus->owners = {"org.gnome.SessionManager"};
    // The fake returns this as the answer to the call. The text came from the service, so the
    // toast shows it as output, the default kind.
    bus->error = Reason::output("Logout inhibited");
    alerts->answers = {true};
    runner->runSystem("logout");
    settle();
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{{"That action did not run", "Logout inhibited", true}}));
}

TEST_F(SystemActionRunnerTest, WithoutASessionManagerTheDirectWayNeedsASecondConfirmation) {
    // The first answer confirms the action, the second turns down the direct way offered because
    // no service on the bus has an owner. Starting nothing at that point is the rule to keep.
    alerts->answers = {true, false};
    runner->runSystem("restart");
    ASSERT_EQ(alerts->asked.size(), 2u);
    EXPECT_EQ(alerts->asked[1], *SystemCommands::directConfirmation("restart"));
    EXPECT_TRUE(starter->starts.empty());

    alerts->asked.clear();
    alerts->answers = {true, true};
    runner->runSystem("restart");
    // The direct way goes through the process starter within the call, not through the waited
    // launcher, so there is no settle() before this.
    ASSERT_EQ(starter->starts.size(), 1u);
    EXPECT_EQ(starter->starts[0].tool, "/usr/bin/systemctl");
    EXPECT_EQ(starter->starts[0].args, (std::vector<std::string>{"reboot"}));
    EXPECT_TRUE(hasEntry(starter->starts[0].environment, "LC_ALL=C"));
}

// The direct way is started and watched: one that cannot start, or that the system refuses
// within its first seconds, says why.
TEST_F(SystemActionRunnerTest, ADirectWayThatFailsIsReportedWithItsReason) {
    // The fake starter reports the failure from inside start(), so the toast is there as soon as
    // runSystem returns.
    starter->failure = Reason::output("Failed to power off system via logind: Access denied");
    alerts->answers = {true, true};
    runner->runSystem("shutdown");
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                {"That action did not run",
                                 "Failed to power off system via logind: Access denied", true}}));
}

TEST_F(SystemActionRunnerTest, LockTriesEachWayInTurnUntilOneSucceeds) {
    // Status 1 from the first tool moves on to the second, whose status 0 ends the search. The
    // lock asks no question, so no answer is queued.
    launcher.results = {{1, "", "No session\n", false, false, std::nullopt}, {0, "", "", false, false, std::nullopt}};
    runner->runSystem("lock");
    EXPECT_TRUE(launcher.requests.empty());
    settle();
    ASSERT_EQ(launcher.requests.size(), 2u);
    EXPECT_EQ(launcher.requests[0].tool, "/usr/bin/loginctl");
    EXPECT_EQ(launcher.requests[0].arguments, (std::vector<std::string>{"lock-session"}));
    EXPECT_EQ(launcher.requests[1].tool, "/usr/bin/xdg-screensaver");
    // The lock tools keep the program's environment.
    EXPECT_TRUE(hasEntry(launcher.requests[0].environment, "LC_ALL=de_DE.UTF-8"));
    // The first tool's “No session” is dropped, since the screen was locked in the end.
    EXPECT_TRUE(toast->shown.empty());
}

TEST_F(SystemActionRunnerTest, AScreenThatCouldNotBeLockedIsReported) {
    // When both ways fail, the reason of the last one is shown. There are exactly two results here
    // because an empty queue answers with status 0: a third way would seem to succeed and no toast
    // would appear, so adding one needs a third result.
    launcher.results = {{1, "", "No session\n", false, false, std::nullopt},
                        {-1, "", "", false, false, std::string("No such file or directory")}};
    runner->runSystem("lock");
    settle();
    EXPECT_EQ(toast->shown,
              (std::vector<fakes::Toast::Shown>{{"That action did not run", "No such file or directory", true,
                                                 fakes::Toast::Detail::sentence}}));
}

TEST_F(SystemActionRunnerTest, DarkModeReadsTheSettingThenWritesTheOtherValueInTheCLocale) {
    // The first result answers the read and the second the write. gsettings prints the value in
    // single quotes with a line end, and the value written back below carries the quotes too.
    launcher.results = {{0, "'prefer-dark'\n", "", false, false, std::nullopt}, {0, "", "", false, false, std::nullopt}};
    runner->runSystem("darkmode");
    settle();
    ASSERT_EQ(launcher.requests.size(), 2u);
    EXPECT_EQ(launcher.requests[0].tool, "/usr/bin/gsettings");
    EXPECT_EQ(launcher.requests[0].arguments,
              (std::vector<std::string>{"get", "org.gnome.desktop.interface", "color-scheme"}));
    EXPECT_EQ(launcher.requests[1].arguments,
              (std::vector<std::string>{"set", "org.gnome.desktop.interface", "color-scheme", "'default'"}));
    EXPECT_TRUE(hasEntry(launcher.requests[1].environment, "LC_ALL=C"));
    EXPECT_TRUE(toast->shown.empty());
}

TEST_F(SystemActionRunnerTest, AFailedDarkModeSwitchShowsTheErrorText) {
    // The read fails, so there is no current value to turn around and the write must not follow:
    // the single request below shows it. The spaces in front and the line end are trimmed from the
    // text shown.
    launcher.results = {{1, "", "  No such schema “org.gnome.desktop.interface”\n", false, false, std::nullopt}};
    runner->runSystem("darkmode");
    settle();
    EXPECT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                {"That action did not run", "No such schema “org.gnome.desktop.interface”", true}}));
}

TEST_F(SystemActionRunnerTest, PlainQuitAsksNothingAndClosesTheAppsWindows) {
    // An entry is the name shown to the user and then the identifier. The part of the id after
    // “quit:” has to equal the identifier.
    applications->running = {{"Text Editor", "org.gnome.TextEditor"}};
    runner->runSystem("quit:org.gnome.TextEditor");
    EXPECT_TRUE(alerts->asked.empty());
    // The quit is passed on within the call, by identifier, with no background work to settle.
    EXPECT_EQ(applications->quits, (std::vector<std::string>{"org.gnome.TextEditor"}));
    EXPECT_TRUE(applications->forced.empty());
}

TEST_F(SystemActionRunnerTest, QuittingAnAppThatIsNotRunningDoesNothing) {
    // The whole id goes in, prefix included, as it does through runSystem. No instance has this
    // identifier, so the request ends there.
    runner->quitApp("quit:org.example.Gone");
    EXPECT_TRUE(nothingHappened());
    EXPECT_TRUE(alerts->asked.empty());
}

TEST_F(SystemActionRunnerTest, ForceQuitAsksOnceNamingTheFirstInstanceThenKills) {
    // Two instances share one identifier. The question takes its name from the first, and a single
    // force quit for the identifier covers both.
    applications->running = {{"Firefox", "firefox"}, {"Firefox Nightly", "firefox"}};
    alerts->answers = {true};
    runner->runSystem("forcequit:firefox");
    ASSERT_EQ(alerts->asked.size(), 1u);
    EXPECT_EQ(alerts->asked[0],
              (SystemCommands::Confirmation{"Force quit Firefox?", "Unsaved changes in it will be lost.", "Force Quit"}));
    EXPECT_EQ(applications->forced, (std::vector<std::string>{"firefox"}));
    EXPECT_TRUE(applications->quits.empty());
}

// A force quit that leaves the application running (a window whose program lives on after its
// process was killed or its connection closed) is said, not passed over in silence. A window
// still there shortly after the force quit (a child of the process killed holds it) has its
// windowing client ended, once, before anything is said. An application that ended is watched
// on to the end of the watch, and nothing is said while it stays away.
TEST_F(SystemActionRunnerTest, ForceQuitSaysSoWhenTheAppStillRunsAtTheLimit) {
    applications->running = {{"Image Display", "display-im6.q16"}};
    // The numbers of checks are worked out from the runner's own times, so the cases keep their
    // meaning when those change, as long as each time is a whole multiple of the check's step.
    const int checks =
        static_cast<int>(SystemActionRunner::forceQuitLimit / SystemActionRunner::forceQuitCheck);
    const int graceChecks =
        static_cast<int>(SystemActionRunner::forceQuitGrace / SystemActionRunner::forceQuitCheck);
    const int watchChecks =
        static_cast<int>(SystemActionRunner::forceQuitWatch / SystemActionRunner::forceQuitCheck);
    const std::vector<std::string> ended{"display-im6.q16"};
    // The moments sit on both sides of a border. An end after graceChecks - 1 checks is seen by
    // the grace check itself, so no client is ended; an end after graceChecks comes one check too
    // late for that. In the same way checks - 1 is the last moment at which the check at the limit
    // finds the application gone.
    const struct {
        const char* name;
        int endsAfterChecks; // -1: never
        std::vector<std::string> windowsEnded;
    } cases[] = {{"ends at once", 0, {}},
                 {"ends just before the grace", graceChecks - 1, {}},
                 {"ends once its windows' clients are ended", graceChecks, ended},
                 {"ends just before the limit", checks - 1, ended},
                 {"never ends", -1, ended}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toast->shown.clear();
        scheduler->pending.clear();
        applications->forced.clear();
        applications->windowsEnded.clear();
        // Set anew for each case, because a case that ends has emptied it. The entry in `running`
        // stays throughout, so the outcome depends on stillRunning() and not on the list of
        // applications.
        applications->survivors = {"display-im6.q16"};
        alerts->answers = {true};
        runner->runSystem("forcequit:display-im6.q16");
        EXPECT_EQ(applications->forced, std::vector<std::string>{"display-im6.q16"});
        int fired = 0;
        while (!scheduler->pending.empty()) {
            EXPECT_EQ(scheduler->pending.front().delay, SystemActionRunner::forceQuitCheck);
            // Changed before the check fires, so that check is the first to find the application
            // gone. The value -1 never equals the count, which makes the application stay to the
            // end.
            if (fired == c.endsAfterChecks) applications->survivors.clear();
            EXPECT_TRUE(toast->shown.empty()) << "nothing is said before the limit";
            // Read before the next check fires, so `fired` checks are done. The clients are still
            // untouched after graceChecks - 1 of them and ended after graceChecks, if the case
            // expects it.
            EXPECT_EQ(applications->windowsEnded.empty(), fired < graceChecks || c.windowsEnded.empty());
            scheduler->fireNext();
            ++fired;
            // Also keeps the test from running forever if the checks went on scheduling one
            // another.
            ASSERT_LE(fired, watchChecks) << "the checks stop at the end of the watch";
        }
        EXPECT_EQ(applications->windowsEnded, c.windowsEnded);
        if (c.endsAfterChecks >= 0) {
            EXPECT_TRUE(toast->shown.empty());
            EXPECT_EQ(fired, watchChecks) << "the watch goes on after the application ended";
        } else {
            // Once the failure has been said there is nothing more to watch for, so the checks
            // stop at the limit and do not go on to the end of the watch.
            EXPECT_EQ(fired, checks);
            // The force quit ran: the title says what came of it, in the text font.
            EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{
                                        {"Image Display is still running", "It did not end after Force Quit.",
                                         true, fakes::Toast::Detail::sentence}}));
        }
    }
    // A plain quit is a request the application may answer with a question: nothing is checked.
    runner->runSystem("quit:display-im6.q16");
    // The cases above ran the queue empty, so an entry here could come only from this plain quit.
    EXPECT_TRUE(scheduler->pending.empty());
}

// A program whose window went on force quit may go on running: stopped, spinning, or started by
// a wrapper that the force quit could not prove to be the application, so that only its window's
// client was ended. The process its window named is watched: one still running at the limit
// is said, by its program's name and number, however long ago its window went; one that ends
// before is not. Either way the processes held are let go once the watch is over.
TEST_F(SystemActionRunnerTest, ForceQuitSaysWhichProcessOfItRunsOnAfterItsWindowsWent) {
    using std::chrono::milliseconds;
    applications->running = {{"Hung", "org.example.Hung"}};
    const RunningApplications::LeftProcess hung{"hung-program", 4321};
    const std::vector<fakes::Toast::Shown> said{
        {"Hung is still running",
         "Its window was closed, but its program “hung-program” (process 4321) did not end after Force Quit.",
         true, fakes::Toast::Detail::sentence}};
    // The moments are fixed numbers that depend on the runner's times: 1250 ms must fall after the
    // grace check, and 4750 ms must be a check before the limit. Changing those times means
    // choosing new moments. A case with something to say ends at the limit, the others at the end
    // of the watch.
    const struct {
        const char* name;
        milliseconds windowGoesAt;  // 0: at once
        milliseconds processEndsAt; // 0: never
        std::vector<fakes::Toast::Shown> said;
        milliseconds lastCheck;
    } cases[] = {
        {"its process never ends", milliseconds(0), milliseconds(0), said,
         SystemActionRunner::forceQuitLimit},
        {"its window goes at the grace, its process never ends", milliseconds(1250), milliseconds(0), said,
         SystemActionRunner::forceQuitLimit},
        {"its process ends just before the limit",
         milliseconds(0),
         milliseconds(4750),
         {},
         SystemActionRunner::forceQuitWatch},
        {"its process ends at once",
         milliseconds(0),
         milliseconds(250),
         {},
         SystemActionRunner::forceQuitWatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toast->shown.clear();
        scheduler->pending.clear();
        applications->windowsEnded.clear();
        applications->unwatched.clear();
        alerts->answers = {true};
        applications->survivors = {"org.example.Hung"};
        // The window and the process are held apart: survivors stands for the window, left for the
        // process it named. Both are set again because the case before may have cleared them.
        applications->left["org.example.Hung"] = {hung};
        runner->runSystem("forcequit:org.example.Hung");
        // Time here is just the sum of the delays asked for, so the test does not wait.
        milliseconds clock(0);
        while (!scheduler->pending.empty()) {
            clock += scheduler->pending.front().delay;
            // The clock moves on before the check fires, so the check sees the state of its own
            // moment. A window that goes at 0 is therefore gone at the first check.
            if (clock >= c.windowGoesAt) applications->survivors.clear();
            // Zero stands for never and needs its own test, or the process would be gone at the
            // first check.
            if (c.processEndsAt.count() > 0 && clock >= c.processEndsAt) applications->left.clear();
            EXPECT_TRUE(toast->shown.empty()) << "said before " << clock.count() << " ms";
            EXPECT_TRUE(applications->unwatched.empty()) << "let go before the watch was over";
            scheduler->fireNext();
        }
        EXPECT_EQ(clock, c.lastCheck);
        EXPECT_EQ(toast->shown, c.said);
        // The list must hold the identifier once: not let go would keep the processes held, and
        // twice would show that the watch ended two times.
        EXPECT_EQ(applications->unwatched, std::vector<std::string>{"org.example.Hung"});
        EXPECT_EQ(applications->windowsEnded.empty(), c.windowGoesAt.count() == 0)
            << "only windows still there at the grace have their clients ended";
    }
    // Without a watch, nothing stays held.
    build(false, false);
    applications->unwatched.clear();
    alerts->answers = {true};
    runner->runSystem("forcequit:org.example.Hung");
    EXPECT_EQ(applications->unwatched, std::vector<std::string>{"org.example.Hung"});
}

// An application that a supervisor starts again as soon as it was force quit shows a window
// again once it has started, seconds later: that is said, the new instance is left alone, and
// the watch ends there. The supervisor here brings the window back when the checks' clock
// reaches its moment.
TEST_F(SystemActionRunnerTest, ForceQuitSaysSoWhenTheAppComesBackWithinTheWatch) {
    using std::chrono::milliseconds;
    applications->running = {{"Image Display", "display-im6.q16"}};
    const std::vector<fakes::Toast::Shown> back{{"Image Display is running again",
                                                 "It was started again after Force Quit.", true,
                                                 fakes::Toast::Detail::sentence}};
    // The return counts up to and including the last check: back exactly at the end of the watch
    // is said, 250 ms later is not. A return also ends the watch, so lastCheck is then the moment
    // of the return. A window seen gone before it shows again is what separates “running again”
    // from “still running”.
    const struct {
        const char* name;
        milliseconds endsAt;   // the force-quit application's window is gone from then on
        milliseconds returnsAt; // a window of it is back from then on; 0: never
        std::vector<fakes::Toast::Shown> said;
        milliseconds lastCheck;
        std::vector<std::string> windowsEnded;
    } cases[] = {
        {"back after 6.5 s", milliseconds(0), milliseconds(6500), back, milliseconds(6500), {}},
        {"back at once", milliseconds(0), milliseconds(500), back, milliseconds(500), {}},
        {"back at the end of the watch", milliseconds(0), SystemActionRunner::forceQuitWatch, back,
         SystemActionRunner::forceQuitWatch, {}},
        {"back after the watch", milliseconds(0), SystemActionRunner::forceQuitWatch + milliseconds(250), {},
         SystemActionRunner::forceQuitWatch, {}},
        {"never back", milliseconds(0), milliseconds(0), {}, SystemActionRunner::forceQuitWatch, {}},
        {"its window outlived it until the grace, back after 6.5 s", milliseconds(1250), milliseconds(6500),
         back, milliseconds(6500), {"display-im6.q16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toast->shown.clear();
        scheduler->pending.clear();
        applications->windowsEnded.clear();
        applications->survivors = {"display-im6.q16"};
        alerts->answers = {true};
        runner->runSystem("forcequit:display-im6.q16");
        milliseconds clock(0);
        while (!scheduler->pending.empty()) {
            clock += scheduler->pending.front().delay;
            // In the last case, for example, the window shows at 1000 ms, is gone from 1250 ms on,
            // and shows again at 6500 ms. A case with returnsAt 0 never gets it back.
            const bool shown = clock < c.endsAt || (c.returnsAt.count() > 0 && clock >= c.returnsAt);
            applications->survivors = shown ? std::vector<std::string>{"display-im6.q16"} : std::vector<std::string>{};
            EXPECT_TRUE(toast->shown.empty()) << "said before " << clock.count() << " ms";
            scheduler->fireNext();
        }
        EXPECT_EQ(clock, c.lastCheck);
        EXPECT_EQ(toast->shown, c.said);
        // The last case expects one entry, from the grace check before the window went. A second
        // would mean that the new instance's windows were ended as well.
        EXPECT_EQ(applications->windowsEnded, c.windowsEnded) << "a window that came back was ended";
    }
}

// In every language the toast says that the application came back after the force quit.
TEST_F(SystemActionRunnerTest, AnAppThatComesBackAfterForceQuitIsSaidInEachLanguage) {
    const struct {
        const char* language;
        const char* title;
        const char* detail;
    } cases[] = {
        {"en", "Firefox is running again", "It was started again after Force Quit."},
        {"de", "Firefox läuft wieder", "Es wurde nach „Sofort beenden“ wieder gestartet."},
        {"ja", "Firefox が再び実行されています", "「強制終了」の後に再び起動されました。"},
        {"zh-Hans", "Firefox 又在运行了", "“强制退出”后它又被启动了。"},
    };
    applications->running = {{"Firefox", "firefox"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        l10n::setLanguage(c.language);
        toast->shown.clear();
        // The language before left the application running again, and it must look gone at the
        // first check of this round.
        applications->survivors.clear();
        alerts->answers = {true};
        runner->runSystem("forcequit:firefox");
        // One check has to find the application gone before it comes back. Were it set as running
        // from the start, the toast would speak of an application that is still running.
        scheduler->fireNext();
        applications->survivors = {"firefox"};
        while (!scheduler->pending.empty())
            scheduler->fireNext();
        ASSERT_EQ(toast->shown.size(), 1u);
        EXPECT_EQ(toast->shown[0].title, c.title);
        EXPECT_EQ(toast->shown[0].detail, c.detail);
    }
    // The language is shared by the whole test program, and other tests here compare English
    // texts.
    l10n::setLanguage("en");
}

// In every language the toast says that the application is still running, not that the action
// did not run: that a window of it stayed, or which program of it runs on after its windows
// went, with its number.
TEST_F(SystemActionRunnerTest, AnAppThatSurvivesForceQuitIsSaidInEachLanguage) {
    const struct {
        const char* language;
        const char* title;
        const char* detail;     // a window stayed
        const char* leftDetail; // the process "firefox-bin", number 77, ran on
    } cases[] = {
        {"en", "Firefox is still running", "It did not end after Force Quit.",
         "Its window was closed, but its program “firefox-bin” (process 77) did not end after Force Quit."},
        {"de", "Firefox läuft noch", "„Sofort beenden“ hat es nicht beendet.",
         "Sein Fenster wurde geschlossen, aber sein Programm „firefox-bin“ (Prozess 77) hat „Sofort beenden“ "
         "nicht "
         "beendet."},
        {"ja", "Firefox はまだ実行中です", "「強制終了」で終了しませんでした。",
         "ウインドウは閉じられましたが、プログラム「firefox-bin」（プロセス "
         "77）は「強制終了」で終了しませんでした。"},
        {"zh-Hans", "Firefox 仍在运行", "“强制退出”未能结束它。",
         "它的窗口已关闭，但它的程序“firefox-bin”（进程 77）未被“强制退出”结束。"},
    };
    applications->running = {{"Firefox", "firefox"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        l10n::setLanguage(c.language);
        // Two rounds for each language: first the window stays and no process is listed, then the
        // window is gone and the process runs on. The title is the same in both and only the
        // detail differs.
        for (const bool windowStays : {true, false}) {
            toast->shown.clear();
            applications->survivors =
                windowStays ? std::vector<std::string>{"firefox"} : std::vector<std::string>{};
            // Removes the process listed in the second round of the language before, so that this
            // round starts with the window as the one thing left.
            applications->left.clear();
            if (!windowStays) applications->left["firefox"] = {{"firefox-bin", 77}};
            alerts->answers = {true};
            runner->runSystem("forcequit:firefox");
            while (!scheduler->pending.empty())
                scheduler->fireNext();
            ASSERT_EQ(toast->shown.size(), 1u);
            EXPECT_EQ(toast->shown[0].title, c.title);
            // The force quit did run, so the title kept for actions that failed to run would be
            // wrong here.
            EXPECT_NE(toast->shown[0].title, SystemActionRunner::failureTitle());
            EXPECT_EQ(toast->shown[0].detail, windowStays ? c.detail : c.leftDetail);
        }
    }
    l10n::setLanguage("en");
}

TEST_F(SystemActionRunnerTest, ForceQuitCancelledOrOfAnUnnamedAppAsksTheGeneralQuestion) {
    // Unlike a plain quit, a force quit of an application that is not listed still asks, in words
    // that need no name. With no answer queued it is cancelled.
    runner->runSystem("forcequit:org.example.Gone");
    ASSERT_EQ(alerts->asked.size(), 1u);
    EXPECT_EQ(alerts->asked[0].title, "Force quit this app?");
    EXPECT_TRUE(applications->forced.empty());
}

TEST_F(SystemActionRunnerTest, DryRunQuitReportsTheNameOrTheIdentifier) {
    build(true);
    applications->running = {{"Firefox", "firefox"}};
    runner->runSystem("quit:firefox");
    // A dry run reports this one by its identifier, for want of a name, although a real quit of an
    // application that is not running does nothing.
    runner->runSystem("quit:org.example.Gone");
    // The two plain quits ask nothing, so the answer is queued just for the force quit, which has
    // to be confirmed in a dry run too.
    alerts->answers = {true};
    runner->runSystem("forcequit:firefox");
    EXPECT_EQ(toast->shown, (std::vector<fakes::Toast::Shown>{{"Dry run: quit:firefox", "Firefox", false},
                                                              {"Dry run: quit:org.example.Gone", "org.example.Gone", false},
                                                              {"Dry run: forcequit:firefox", "Firefox", false}}));
    EXPECT_TRUE(applications->quits.empty());
    EXPECT_TRUE(applications->forced.empty());
}

} // namespace
} // namespace tarvello
