#include "Platform/Linux/LinuxChildProcessLauncher.h"

#include "Platform/Linux/ChildReaper.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Platform/Linux/ProcessWatch.h"
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

using Request = ChildProcessLauncher::Request;

TEST(LinuxChildProcessLauncherTests, CLocaleEnvironmentAddsOrReplacesLcAll) {
    using Env = std::vector<std::string>;
    EXPECT_EQ(ChildProcessLauncher::cLocaleEnvironment(Env{"HOME=/h", "LANG=de_DE.UTF-8"}),
              (Env{"HOME=/h", "LANG=de_DE.UTF-8", "LC_ALL=C"}));
    EXPECT_EQ(
        ChildProcessLauncher::cLocaleEnvironment(Env{"LC_ALL=de_DE.UTF-8", "PATH=/bin", "LC_ALL=fr_FR"}),
        (Env{"LC_ALL=C", "PATH=/bin"}));
    EXPECT_EQ(ChildProcessLauncher::cLocaleEnvironment(Env{"LC_ALLX=1"}), (Env{"LC_ALLX=1", "LC_ALL=C"}));
    auto own = ChildProcessLauncher::cLocaleEnvironment();
    EXPECT_EQ(std::count(own.begin(), own.end(), "LC_ALL=C"), 1);
}

TEST(LinuxChildProcessLauncherTests, RunsWithoutAShellAndKeepsEachStreamApart) {
    LinuxChildProcessLauncher launcher;
    Request request;
    request.tool = "/bin/sh";
    request.arguments = {"-c", "echo out; echo err >&2; cat; echo \"$1|$2\"", "sh", "a b", "$HOME"};
    request.environment = {"LC_ALL=C"};
    const auto result = launcher.run(request);
    EXPECT_EQ(result.launchError, std::nullopt);
    EXPECT_EQ(result.standardOutput, "out\na b|$HOME\n"); // arguments pass as they are, stdin is empty
    EXPECT_EQ(result.standardError, "err\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timedOut);
}

TEST(LinuxChildProcessLauncherTests, ProgramsThatCannotStart) {
    LinuxChildProcessLauncher launcher;
    for (const char* tool : {"/no/such/program", "/etc/hostname" /* not executable */}) {
        Request request;
        request.tool = tool;
        const auto result = launcher.run(request);
        EXPECT_TRUE(result.launchError.has_value()) << tool;
        EXPECT_EQ(result.status, -1) << tool;
    }
    Request relative; // no search of PATH: a bare name is looked for in the working folder only
    relative.tool = "sh";
    relative.arguments = {"-c", "true"};
    relative.workingFolder = "/";
    EXPECT_TRUE(launcher.run(relative).launchError.has_value());
}

// A working folder the child cannot start in is named, not the program, which is there: one
// that is missing, not a folder, or that the user may not enter (tried without the
// superuser's rights, which enter any folder).
TEST(LinuxChildProcessLauncherTests, AWorkingFolderThatCannotBeEnteredIsNamedNotTheProgram) {
    testing::TempFolder folder;
    const std::string locked = folder.file("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
    const std::string file = folder.file("file");
    std::ofstream(file) << "not a folder";
    struct Case {
        std::string folder;
        std::string error;
    };
    const std::vector<Case> cases{
        {folder.file("missing"), ": No such file or directory"},
        {file, ": Not a directory"},
        {locked, ": Permission denied"},
    };
    LinuxChildProcessLauncher launcher;
    for (const Case& c : cases) {
        Request request;
        request.tool = "/bin/true";
        request.workingFolder = c.folder;
        std::optional<std::string> error;
        ASSERT_TRUE(testing::runWithoutRightsOverride([&] { error = launcher.run(request).launchError; }));
        EXPECT_EQ(error, c.folder + c.error);
    }
    ::chmod(locked.c_str(), 0700);
}

// The kernel refuses a program whose interpreter is missing with "No such file or directory",
// as if the program were not there; the refusal names the interpreter instead.
TEST(LinuxChildProcessLauncherTests, AProgramWhoseInterpreterIsMissingSaysSoAndNamesIt) {
    testing::TempFolder folder;
    const auto program = [&](const std::string& name, const std::string& content) {
        const std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    };
    // An ELF program whose loader is not there: a copy of a dynamically linked one with the
    // loader's name in its header changed.
    std::string elf;
    {
        std::ifstream in("/bin/true", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t loader = bytes.find("/lib");
        const std::size_t end = loader == std::string::npos ? loader : bytes.find('\0', loader);
        if (loader != std::string::npos && loader < 4096 && end != std::string::npos && end - loader >= 14) {
            bytes.replace(loader, end - loader,
                          std::string("/no/such/ld.so").append(end - loader - 14, '\0'));
            elf = program("compiled", bytes);
        }
    }
    const std::string inner = program("inner", "#!/no/such/perl -w\nprint 1;\n");
    struct Case {
        std::string name;
        std::string tool;
        std::string error;
    };
    std::vector<Case> cases{
        {"a script whose interpreter is missing", program("xdg-open", "#!/no/such/sh\necho hi\n"),
         " could not be started: its interpreter /no/such/sh is missing."},
        {"blanks before the interpreter, an argument after it",
         program("spaced", "#! \t/no/such/env python3\n"),
         " could not be started: its interpreter /no/such/env is missing."},
        {"a script written with Windows line ends", program("crlf", "#!/bin/sh\r\necho hi\r\n"),
         " could not be started: its interpreter /bin/sh\r is missing."},
        {"a script run by a script whose interpreter is missing", program("outer", "#!" + inner + "\n"),
         " could not be started: its interpreter /no/such/perl is missing."},
        {"a program that is not there at all", folder.file("absent"), ": No such file or directory"},
    };
    if (!elf.empty())
        cases.push_back({"a compiled program whose loader is missing", elf,
                         " could not be started: its interpreter /no/such/ld.so is missing."});
    LinuxChildProcessLauncher launcher;
    for (const Case& c : cases) {
        Request request;
        request.tool = c.tool;
        request.environment = {"LC_ALL=C"};
        request.workingFolder = folder.path();
        const auto result = launcher.run(request);
        EXPECT_EQ(result.launchError, c.tool + c.error) << c.name;
        EXPECT_EQ(result.status, -1) << c.name;
    }
    if (elf.empty()) GTEST_SKIP() << "/bin/true names no loader to change";
}

TEST(LinuxChildProcessLauncherTests, AChildStillRunningAtItsLimitIsStopped) {
    LinuxChildProcessLauncher launcher;
    Request request;
    request.tool = "/bin/sleep";
    request.arguments = {"30"};
    request.timeLimit = 0.1;
    const auto result = launcher.run(request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, SIGTERM);
    EXPECT_EQ(result.standardOutput, "");
}

// A child that says when its own start-up is over (by closing descriptor 3) has its time
// limit counted from then: a slow start on a busy machine costs its work nothing.
TEST(LinuxChildProcessLauncherTests, TheLimitCountsFromTheChildsOwnStartWhenItSaysSo) {
    LinuxChildProcessLauncher launcher;
    struct Case {
        const char* name;
        const char* script;
        std::optional<double> startLimit;
        double timeLimit;
        bool timedOut;
        bool startOverran;
        const char* out;
    };
    const Case cases[] = {
        {"a start longer than the time limit", "sleep 0.6; exec 3>&-; echo done", 60, 0.2, false, false,
         "done\n"},
        {"work longer than the time limit", "exec 3>&-; echo started; exec sleep 30", 60, 0.2, true, false,
         "started\n"},
        {"no word within the start limit", "echo starting; exec sleep 30", 0.3, 60, false, true,
         "starting\n"},
        {"ending says it too", "echo quick", 60, 0.2, false, false, "quick\n"},
        {"without a start limit the descriptor is not handed over",
         "if [ -e /proc/self/fd/3 ]; then echo open; else echo closed; fi", std::nullopt, 60, false, false,
         "closed\n"},
        {"with one it is", "if [ -e /proc/self/fd/3 ]; then echo open; else echo closed; fi", 60, 60, false,
         false, "open\n"},
    };
    for (const Case& c : cases) {
        Request request;
        request.tool = "/bin/sh";
        request.arguments = {"-c", c.script};
        request.environment = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
        request.startLimit = c.startLimit;
        request.timeLimit = c.timeLimit;
        request.stopWait = 0.2;
        const auto result = launcher.run(request);
        EXPECT_EQ(result.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(result.startOverran, c.startOverran) << c.name;
        EXPECT_EQ(result.standardOutput, c.out) << c.name;
        // A stopped shell ends by the signal, or with 128 + its number when its child went first.
        if (c.timedOut || c.startOverran)
            EXPECT_TRUE(result.status == SIGTERM || result.status == 128 + SIGTERM)
                << c.name << result.status;
        else
            EXPECT_EQ(result.status, 0) << c.name;
    }
}

TEST(LinuxChildProcessLauncherTests, StopsOnceTheOutputIsFullWhenAskedTo) {
    LinuxChildProcessLauncher launcher;
    Request request;
    request.tool = "/bin/sh";
    request.arguments = {"-c", "while :; do printf 'abcdefghij'; done"};
    request.keepBytes = 100'000;
    request.stopWhenOutputFull = true;
    request.timeLimit = 600; // never reached: the full output stops it
    const auto result = launcher.run(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, SIGTERM);
    ASSERT_EQ(result.standardOutput.size(), 100'000u);
    EXPECT_EQ(result.standardOutput.substr(0, 10), "abcdefghij");

    // A child that ends on its own is not stopped, whatever it wrote.
    request.arguments = {"-c", "printf 'short'"};
    const auto quiet = launcher.run(request);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.standardOutput, "short");
}

TEST(LinuxChildProcessLauncherTests, WhatLeftTheGroupIsEndedAtTheLimitAndReaped) {
    ASSERT_TRUE(ChildReaper::process().adoptOrphans());
    struct Case {
        const char* name;
        const char* script; // prints the numbers of the processes that must end with it
        std::size_t printed;
    };
    const Case cases[] = {
        {"a grandchild in a session of its own", "setsid sleep 30 & echo $!; exec sleep 30", 1},
        {"the same under a script that ignores the stop request",
         "trap '' TERM; setsid sleep 30 & echo $!; sleep 30", 1},
        {"a grandchild that ignores the stop request, and its own child",
         "setsid sh -c 'trap \"\" TERM; sleep 30 & echo $!; wait' & echo $!; exec sleep 30", 2},
        // Its parent ends at once: only its session leads back to the script.
        {"an orphan in the session of a grandchild",
         "setsid sh -c '(sleep 30 & echo $!); exec sleep 30' & echo $!; exec sleep 30", 2},
        {"a chain of sessions",
         "setsid sh -c 'setsid sleep 30 & echo $!; exec sleep 30' & echo $!; exec sleep 30", 2},
    };
    LinuxChildProcessLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request;
        request.tool = "/bin/sh";
        request.arguments = {"-c", c.script};
        request.timeLimit = 0.5;
        request.stopWait = 0.3;
        request.drainWait = 0.3;
        const auto result = launcher.run(request);
        EXPECT_TRUE(result.timedOut);
        const std::vector<pid_t> pids = testing::ProcessWatch::pidsIn(result.standardOutput);
        testing::ProcessWatch watch(pids); // ends them at the end of the case, whatever happens
        ASSERT_EQ(pids.size(), c.printed) << result.standardOutput;
        for (pid_t pid : pids) {
            EXPECT_TRUE(testing::ProcessWatch::waitUntilEnded(pid)) << pid;
            // Adopted by this process and reaped by it: no zombie is left.
            EXPECT_TRUE(testing::ProcessWatch::waitUntilReaped(pid)) << pid;
        }
    }
}

TEST(LinuxChildProcessLauncherTests, WhatAScriptThatEndedNormallyLeftBehindKeepsRunning) {
    ASSERT_TRUE(ChildReaper::process().adoptOrphans());
    LinuxChildProcessLauncher launcher;
    Request request;
    request.tool = "/bin/sh";
    request.arguments = {"-c", "setsid sleep 30 & echo $!"};
    request.drainWait = 0.2;
    const auto result = launcher.run(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    const std::vector<pid_t> pids = testing::ProcessWatch::pidsIn(result.standardOutput);
    testing::ProcessWatch watch(pids);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(testing::ProcessWatch::isRunning(pids[0]));
}

// A program that is started rather than run to its end (an application) is left running at its
// limit: it keeps writing without stalling on a full pipe and is reaped once it ends. One that
// ends before the limit is reported as any run.
TEST(LinuxChildProcessLauncherTests, AChildLeftRunningAtItsLimitKeepsRunningAndIsReapedWhenItEnds) {
    const std::string flag = ::testing::TempDir() + "tarvello-left-running-" + std::to_string(::getpid());
    std::remove(flag.c_str());
    LinuxChildProcessLauncher launcher;
    Request request;
    request.tool = "/bin/sh";
    // After the limit it writes far more than a pipe holds, then ends.
    request.arguments = {"-c",
                         "echo $$; while [ ! -e \"$1\" ]; do sleep 0.05; done; "
                         "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; exit 0",
                         "sh", flag};
    request.environment = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    request.timeLimit = 0.3;
    request.leaveRunningAtLimit = true;
    const auto result = launcher.run(request);
    EXPECT_TRUE(result.leftRunning);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, -1);
    const std::vector<pid_t> pids = testing::ProcessWatch::pidsIn(result.standardOutput);
    testing::ProcessWatch watch(pids);
    ASSERT_EQ(pids.size(), 1u) << result.standardOutput;
    EXPECT_TRUE(testing::ProcessWatch::isRunning(pids[0]));
    EXPECT_EQ(::getsid(pids[0]), pids[0]) << "a session of its own";
    { std::ofstream(flag.c_str()) << ""; }
    EXPECT_TRUE(testing::ProcessWatch::waitUntilReaped(pids[0]));
    std::remove(flag.c_str());

    request.arguments = {"-c", "echo 'no method available' >&2; exit 3"};
    const auto ended = launcher.run(request);
    EXPECT_FALSE(ended.leftRunning);
    EXPECT_EQ(ended.status, 3);
    EXPECT_EQ(ended.standardError, "no method available\n");
}

} // namespace
} // namespace tarvello
