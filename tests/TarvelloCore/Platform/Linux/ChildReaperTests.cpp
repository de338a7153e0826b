#include "Platform/Linux/ChildReaper.h"

#include "Platform/Linux/LinuxChildProcessLauncher.h"
#include "Platform/Linux/ProcessTable.h"
#include "TarvelloCore/Platform/Linux/ProcessWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace tarvello {
namespace {

using testing::ProcessWatch;

TEST(ChildReaperTests, AnOrphanComesToThisProcessAndIsReapedOnceEnded) {
    ChildReaper& reaper = ChildReaper::process();
    ASSERT_TRUE(reaper.adoptOrphans());
    EXPECT_TRUE(reaper.adopting());

    // The inner shell starts a short sleep and ends at once, leaving it an orphan.
    LinuxChildProcessLauncher launcher;
    ChildProcessLauncher::Request request;
    request.tool = "/bin/sh";
    request.arguments = {"-c", "sh -c 'sleep 0.3 & echo $!'"};
    request.drainWait = 0.1;
    const auto result = launcher.run(request);
    ASSERT_EQ(result.status, 0);
    const pid_t orphan = static_cast<pid_t>(std::atol(result.standardOutput.c_str()));
    ASSERT_GT(orphan, 0);
    ProcessWatch watch({orphan});
    EXPECT_EQ(processtable::parentOf(orphan), ::getpid()); // adopted, not gone to init

    // Once it has ended it waits as a zombie until reaped, here or by the reaping thread.
    ASSERT_TRUE(ProcessWatch::waitUntilEnded(orphan));
    reaper.reapOrphans();
    EXPECT_TRUE(ProcessWatch::waitUntilReaped(orphan));
}

TEST(ChildReaperTests, ChildrenAwaitedByTheirStarterAreNeverReapedByIt) {
    ASSERT_TRUE(ChildReaper::process().adoptOrphans());
    // Runs end while the reaper sweeps without pause: each status still reaches its run.
    std::atomic<bool> running{true};
    std::thread sweeper([&] {
        while (running) {
            ChildReaper::process().reapOrphans();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    constexpr int runs = 4;
    std::vector<int> statuses(runs * 5, -2);
    std::vector<std::thread> threads;
    for (int t = 0; t < runs; ++t)
        threads.emplace_back([&, t] {
            LinuxChildProcessLauncher launcher;
            for (int i = 0; i < 5; ++i) {
                ChildProcessLauncher::Request request;
                request.tool = "/bin/sh";
                request.arguments = {"-c", "exit " + std::to_string(t * 5 + i + 1)};
                statuses[std::size_t(t * 5 + i)] = launcher.run(request).status;
            }
        });
    for (auto& thread : threads)
        thread.join();
    running = false;
    sweeper.join();
    for (int n = 0; n < runs * 5; ++n)
        EXPECT_EQ(statuses[std::size_t(n)], n + 1);
}

TEST(ChildReaperTests, AnOrphanOfAnotherRunOutlivesAScriptStoppedMeanwhile) {
    ChildReaper& reaper = ChildReaper::process();
    ASSERT_TRUE(reaper.adoptOrphans());
    LinuxChildProcessLauncher launcher;
    // A script that runs into its limit...
    std::thread script([&] {
        ChildProcessLauncher::Request request;
        request.tool = "/bin/sh";
        request.arguments = {"-c", "exec sleep 30"};
        request.timeLimit = 0.6;
        request.stopWait = 0.3;
        EXPECT_TRUE(launcher.run(request).timedOut);
    });
    // ...while another run leaves a program behind on purpose, adopted by this process
    // after the script started: it is not the script's.
    ChildProcessLauncher::Request opener;
    opener.tool = "/bin/sh";
    opener.arguments = {"-c", "setsid sleep 30 & echo $!"};
    opener.drainWait = 0.1;
    const pid_t application = static_cast<pid_t>(std::atol(launcher.run(opener).standardOutput.c_str()));
    ASSERT_GT(application, 0);
    ProcessWatch watch({application});
    script.join();
    EXPECT_TRUE(ProcessWatch::isRunning(application));
}

} // namespace
} // namespace tarvello
