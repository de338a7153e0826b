// What this program started for desktop entries, and what descends from it: a /proc of the
// test's own names the parents, around one real process (held by pidfd) playing the process
// started.

#include "Platform/Linux/LaunchedPrograms.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

class LaunchedProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(proc);
        started = ::fork();
        ASSERT_GE(started, 0);
        if (started == 0) {
            ::pause();
            _exit(0);
        }
    }
    void TearDown() override {
        if (started > 0) end();
        fs::remove_all(proc);
    }

    // A process of the fake /proc: its parent and the tick it started in.
    void process(long pid, long parent, unsigned long startTick) {
        fs::create_directories(proc / std::to_string(pid));
        std::ofstream(proc / std::to_string(pid) / "stat")
            << pid << " (a (name)) S " << parent << " 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " << startTick
            << " 0 0\n";
    }
    void end() {
        ::kill(started, SIGKILL);
        ::waitpid(started, nullptr, 0);
        started = -1;
    }

    fs::path proc = fs::temp_directory_path() / ("tarvello-launched-" + std::to_string(::getpid()));
    pid_t started = -1;
};

TEST_F(LaunchedProgramsTest, WhatDescendsFromAProcessStartedForTheEntryIsItsApplication) {
    LaunchedPrograms launched(proc.string());
    process(started, 1, 1000);
    launched.add("org.example.Shell", started);
    process(900001, started, 1000); // a child started in the same tick
    process(900002, 900001, 1200);  // and its child
    process(900003, 1, 1100);       // another program's
    // The number of a parent that ended, given since to a process that is not its parent: it
    // started after the process that names it.
    process(900004, started, 990);
    process(900005, 900004, 1300);
    const struct {
        const char* name;
        long pid;
        const char* desktopId;
        bool proven;
    } cases[] = {
        {"the process started", started, "org.example.Shell", true},
        {"its child", 900001, "org.example.Shell", true},
        {"its child's child", 900002, "org.example.Shell", true},
        {"started for another entry", 900001, "org.example.Other", false},
        {"another program's", 900003, "org.example.Shell", false},
        {"named by a number that is not its parent's", 900004, "org.example.Shell", false},
        {"below one so named", 900005, "org.example.Shell", false},
        {"one that is not there", 900009, "org.example.Shell", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launched.descends(c.pid, c.desktopId), c.proven);
    }
}

// Once the process started has ended, its number may go to anyone, and what it started has other
// parents: it proves nothing and is let go.
TEST_F(LaunchedProgramsTest, AProcessStartedThatEndedIsLetGo) {
    LaunchedPrograms launched(proc.string());
    process(started, 1, 1000);
    process(900001, started, 1100);
    launched.add("org.example.Shell", started);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_TRUE(launched.descends(900001, "org.example.Shell"));
    end(); // the fake /proc still names the number the parent of 900001
    EXPECT_FALSE(launched.descends(900001, "org.example.Shell"));
    EXPECT_EQ(launched.size(), 0u);
}

} // namespace
} // namespace tarvello
