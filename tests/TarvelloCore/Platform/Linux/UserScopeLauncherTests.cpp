/*
 * Checks a launcher that wraps another ChildProcessLauncher and runs each script under systemd-run
 * in a scope unit of its own, so that stopping the run also ends what the script started. Most
 * tests put a recording fake underneath and read its requests in order: the question to systemctl,
 * the run, then a stop or a plain rerun where one follows. The request builders in userscope are
 * also compared field by field. The last test uses the real user manager and skips itself where
 * none answers.
 */
#include "Platform/Linux/UserScopeLauncher.h"

#include "Platform/Linux/LinuxChildProcessLauncher.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Platform/Linux/ProcessWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvello {
namespace {

using Request = ChildProcessLauncher::Request;
using Result = ChildProcessLauncher::Result;
using Strings = std::vector<std::string>;

// Records every request; answers the manager question with `state` (none: systemctl
// cannot start) and every other request with `answer`.
class FakeLauncher : public ChildProcessLauncher {
  public:
    // The request is stored before it is answered, so the order of requests is the order of calls;
    // index 0 is the manager question on a launcher's first run.
    Result run(const Request& request) override {
        requests.push_back(request);
        if (request.arguments == Strings{"--user", "is-system-running"}) {
            Result r;
            if (!state) {
                r.launchError = request.tool + ": No such file or directory";
                return r;
            }
            // Only "running" gives exit status 0. "degraded" and "starting" arrive with status 1
            // and must still lead to a scope, so the printed word has to decide and not the
            // status.
            r.status = *state == "running" ? 0 : 1;
            r.standardOutput = *state + "\n";
            return r;
        }
        return answer(request);
    }
    std::optional<std::string> state;
    // "done" on standard output lets a test tell the script's result from the manager's answer.
    std::function<Result(const Request&)> answer = [](const Request&) {
        return Result{0, "done", "", false, false, {}};
    };
    std::vector<Request> requests;
};

// The argument with a space shows that words are passed on whole, and the stopWait of 2.5 seconds
// turns up again as 2500ms in the scope's property.
Request script() {
    Request r;
    r.tool = "/home/ann/scripts/backup.sh";
    r.arguments = {"--fast", "two words"};
    r.environment = {"HOME=/home/ann", "XDG_RUNTIME_DIR=/run/user/1000"};
    r.workingFolder = "/home/ann";
    r.timeLimit = 60;
    r.stopWait = 2.5;
    return r;
}

// Two runs through one launcher must make three requests: question, run, run. So the answer is
// kept, a negative one included, and neither run is repeated or followed by a stop.
TEST(UserScopeLauncher, TheManagerAnswerDecidesWhetherRunsGetAScope) {
    struct Case {
        const char* name;
        std::optional<std::string> state;
        bool scopes;
    };
    const Case cases[] = {
        {"running", "running", true},    {"degraded: some unit failed", "degraded", true},
        {"starting", "starting", true},  {"no user manager", "offline", false},
        {"stopping", "stopping", false}, {"no systemctl", std::nullopt, false},
    };
    for (const Case& c : cases) {
        FakeLauncher inner;
        inner.state = c.state;
        // Each case needs a new launcher, because the launcher keeps the first answer it gets.
        UserScopeLauncher launcher(inner, std::make_shared<SeededRandomSource>(1));
        const Result first = launcher.run(script());
        const Result second = launcher.run(script());
        EXPECT_EQ(first.standardOutput, "done") << c.name;
        ASSERT_EQ(inner.requests.size(), 3u) << c.name << ": the manager is asked once";
        EXPECT_EQ(inner.requests[0].tool, "/usr/bin/systemctl") << c.name;
        // The question goes out with the script's own environment, since systemctl --user finds
        // the user's manager through variables such as XDG_RUNTIME_DIR.
        EXPECT_EQ(inner.requests[0].environment, script().environment) << c.name;
        EXPECT_EQ(inner.requests[1].tool, c.scopes ? "/usr/bin/systemd-run" : script().tool) << c.name;
        // In a scope the script's arguments stand behind those of systemd-run, so the two lists
        // are equal just when no scope is used.
        EXPECT_EQ(inner.requests[1].arguments == script().arguments, !c.scopes) << c.name;
    }
    // A question that ran into its time limit counts as no manager.
    Result timedOut;
    timedOut.timedOut = true;
    EXPECT_FALSE(userscope::managerRunning(timedOut));
}

TEST(UserScopeLauncher, AScopedRunIsTheSameRunUnderSystemdRun) {
    const Request r = userscope::scoped(script(), "tarvello-script-00000000000000ff.scope", {});
    EXPECT_EQ(r.tool, "/usr/bin/systemd-run");
    // The "--" ends systemd-run's own options, so "--fast" reaches the script. TimeoutStopSec is
    // how long systemd waits after the first signal before it kills what is left in the scope.
    EXPECT_EQ(r.arguments,
              (Strings{"--user", "--scope", "--quiet", "--collect",
                       "--unit=tarvello-script-00000000000000ff.scope", "--property=TimeoutStopSec=2500ms",
                       "--", "/home/ann/scripts/backup.sh", "--fast", "two words"}));
    // With --scope, systemd-run executes the command itself, so the environment and folder it is
    // given are also the script's.
    EXPECT_EQ(r.environment, script().environment);
    EXPECT_EQ(r.workingFolder, script().workingFolder);
    EXPECT_EQ(r.timeLimit, 60);

    const Request stop = userscope::stopScope(script(), "tarvello-script-00000000000000ff.scope", {});
    EXPECT_EQ(stop.tool, "/usr/bin/systemctl");
    EXPECT_EQ(stop.arguments, (Strings{"--user", "stop", "--", "tarvello-script-00000000000000ff.scope"}));
    // systemctl stop waits until the unit is down, which can take the whole stopWait. A limit of
    // 2.5 seconds or less could cut it off before the kill.
    EXPECT_GT(stop.timeLimit, script().stopWait);

    SeededRandomSource random(3);
    const std::string unit = userscope::unitName(random);
    EXPECT_EQ(unit.size(), std::string("tarvello-script-").size() + 16 + std::string(".scope").size());
    EXPECT_TRUE(unit.starts_with("tarvello-script-") && unit.ends_with(".scope")) << unit;
    // Drawing again from the same source must give another name, as two runs at the same time
    // cannot share one unit.
    EXPECT_NE(unit, userscope::unitName(random));
}

// Each case fixes what systemd-run answers and lists the tools called after the manager question.
// A stop follows a run that was cut short, and a plain rerun follows a scope that was never made,
// where the script has not started yet.
TEST(UserScopeLauncher, TheScopeIsEndedWhenTheRunIsStoppedAndOnlyThen) {
    struct Case {
        const char* name;
        Result scopedResult;
        bool stopRequested;
        std::vector<std::string> expectedTools; // after the question
    };
    const Result ended{0, "", "", false, false, {}};
    const Result timedOut{15, "", "", true, false, {}};
    // A script may end with status 1 too; the message on standard error is what sets this result
    // apart.
    const Result refused{1, "", "Failed to start transient scope unit: Access denied\n", false, false, {}};
    Result noTool;
    noTool.launchError = "/usr/bin/systemd-run: No such file or directory";
    const Case cases[] = {
        {"ended by itself: what it started keeps running", ended, false, {"/usr/bin/systemd-run"}},
        {"stopped at its limit", timedOut, false, {"/usr/bin/systemd-run", "/usr/bin/systemctl"}},
        {"stopped as the program ends", ended, true, {"/usr/bin/systemd-run", "/usr/bin/systemctl"}},
        {"the manager made no scope: run as without one",
         refused,
         false,
         {"/usr/bin/systemd-run", "/home/ann/scripts/backup.sh"}},
        {"no systemd-run: run as without one",
         noTool,
         false,
         {"/usr/bin/systemd-run", "/home/ann/scripts/backup.sh"}},
    };
    for (const Case& c : cases) {
        FakeLauncher inner;
        inner.state = "running";
        // Only systemd-run gets the case's result. The stop and the plain rerun get an empty one.
        inner.answer = [&](const Request& r) {
            return r.tool == "/usr/bin/systemd-run" ? c.scopedResult : Result{};
        };
        UserScopeLauncher launcher(inner, std::make_shared<SeededRandomSource>(1));
        Request request = script();
        if (c.stopRequested) request.stopRequested = [] { return true; };
        const Result result = launcher.run(request);
        std::vector<std::string> tools;
        // Starts at 1 to leave out the manager question.
        for (std::size_t i = 1; i < inner.requests.size(); ++i)
            tools.push_back(inner.requests[i].tool);
        EXPECT_EQ(tools, c.expectedTools) << c.name;
        // Argument 4 is "--unit=" followed by the name, and substr(7) drops those seven
        // characters, leaving what the stop must name last.
        if (tools.size() == 2 && tools[1] == "/usr/bin/systemctl")
            EXPECT_EQ(inner.requests[2].arguments.back(), inner.requests[1].arguments[4].substr(7))
                << c.name << ": the stop names the run's own unit";
        // The stop itself answered with an empty Result, so a true value here has to come from the
        // run.
        if (c.scopedResult.timedOut) EXPECT_TRUE(result.timedOut) << c.name;
    }
}

// With the user's real manager: a script that forks twice into a session of its own and
// runs past its limit leaves nothing running.
TEST(UserScopeLauncher, ADoubleForkIntoANewSessionEndsWithTheScriptAtItsLimit) {
    LinuxChildProcessLauncher system;
    UserScopeLauncher launcher(system, std::make_shared<SystemRandomSource>());
    const std::vector<std::string> environment = ChildProcessLauncher::cLocaleEnvironment();
    if (!launcher.scopes(environment)) {
        const Result answer = system.run(userscope::managerQuestion({}, environment));
        std::string said =
            answer.launchError ? *answer.launchError : answer.standardOutput + answer.standardError;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        GTEST_SKIP() << "no user systemd manager here (systemctl --user is-system-running: " << said
                     << "); scripts run without a scope";
    }
    Request request;
    request.tool = "/bin/sh";
    // setsid puts the first sleep into a session of its own, out of reach of a signal to the
    // script's process group, and echo prints its pid. The exec turns the shell into the second
    // sleep, which keeps the script running past its limit of 0.5 seconds.
    request.arguments = {"-c", "( setsid sleep 30 & echo $! ); exec sleep 30"};
    request.environment = environment;
    request.timeLimit = 0.5;
    request.stopWait = 0.3;
    request.drainWait = 0.3;
    const Result result = launcher.run(request);
    EXPECT_TRUE(result.timedOut);
    const std::vector<pid_t> pids = testing::ProcessWatch::pidsIn(result.standardOutput);
    testing::ProcessWatch watch(pids);
    ASSERT_EQ(pids.size(), 1u) << result.standardOutput << result.standardError;
    EXPECT_TRUE(testing::ProcessWatch::waitUntilEnded(pids[0]));
}

} // namespace
} // namespace tarvello
