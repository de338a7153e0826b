/*
 * Checks how a child process is started, read, stopped and collected, and how the environment that
 * gives it the C locale is built. The tests run real programs and read their output to its end
 * through one helper.
 */
#include "Platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

TEST(ChildProcessTests, CLocaleEnvironmentAddsOrReplacesLcAll) {
    using Env = std::vector<std::string>;
    EXPECT_EQ(ChildProcess::cLocaleEnvironment(Env{"HOME=/h", "LANG=de_DE.UTF-8"}),
              (Env{"HOME=/h", "LANG=de_DE.UTF-8", "LC_ALL=C"}));
    // The first LC_ALL is replaced where it stands and the later one dropped, so a single value is
    // left.
    EXPECT_EQ(ChildProcess::cLocaleEnvironment(Env{"LC_ALL=de_DE.UTF-8", "PATH=/bin", "LC_ALL=fr_FR"}),
              (Env{"LC_ALL=C", "PATH=/bin"}));
    EXPECT_EQ(ChildProcess::cLocaleEnvironment(Env{"LC_ALLX=1"}), (Env{"LC_ALLX=1", "LC_ALL=C"}));
    auto own = ChildProcess::cLocaleEnvironment();
    EXPECT_EQ(std::count(own.begin(), own.end(), "LC_ALL=C"), 1);
}

std::string readAll(ChildProcess& child) {
    std::string out;
    char buffer[4096];
    for (;;) {
        long n = child.readOutput(buffer, sizeof buffer);
        // A negative count must stop the loop too, before the cast to size_t makes it huge.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(ChildProcessTests, RunsWithoutAShellAndCapturesOnlyStandardOutput) {
    // The shell takes the word after the script as $0, so "a b" is $1 and "$HOME" is $2. `cat`
    // returns only because stdin is at its end.
    auto child = ChildProcess::start(
        "/bin/sh", {"-c", "echo out; echo err >&2; cat; echo \"$1|$2\"", "sh", "a b", "$HOME"}, {"LC_ALL=C"});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(readAll(*child), "out\na b|$HOME\n"); // arguments pass as they are, stdin is empty
    child->wait();
    EXPECT_FALSE(child->isRunning());
    child->terminate(); // after it was collected: no signal goes anywhere
}

TEST(ChildProcessTests, ProgramsThatCannotStart) {
    EXPECT_EQ(ChildProcess::start("/no/such/program", {}, {}), nullptr);
    EXPECT_EQ(ChildProcess::start("sh", {"-c", "true"}, {}), nullptr); // no search of PATH
    EXPECT_EQ(ChildProcess::start("/etc/hostname", {}, {}), nullptr);  // not executable
}

TEST(ChildProcessTests, TerminateStopsARunningChild) {
    auto child = ChildProcess::start("/bin/sleep", {"30"}, {});
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isRunning());
    child->terminate();
    child->wait();
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(readAll(*child), "");
}

} // namespace
} // namespace tarvello
