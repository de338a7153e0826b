/*
 * Checks how ActionRunner starts a tool, keeps and decodes what it prints, stops it at its time
 * limit and words the result. The process cases write a shell script into a temporary folder, run
 * it and compare the returned Output; pids that scripts print are noted in the fixture, so
 * TearDown can kill whatever still runs. The summary, line, decoding and path cases start no
 * process and pass hand-made values straight to the functions. Cases that change process-wide
 * state, such as an environment variable, the SIGPIPE action or the language, put it back before
 * they check results.
 */
#include "Actions/ActionRunner.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using ActionRunner::Output;

// Real child processes: small /bin/sh scripts written into a temporary folder.
class ActionRunnerTests : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvello-runner-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the string must be writable
        // and afterwards holds the real folder name. On failure the assertion returns here and
        // dir_ stays empty.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // Background sleeps would otherwise outlive the test by up to 30 seconds. A pid whose
        // process has already ended only makes kill fail, and that result is not looked at.
        for (pid_t pid : leftovers_)
            ::kill(pid, SIGKILL);
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes an executable shell script and returns its full path. A name used twice in one test
    // overwrites the earlier script, which is what happens with "s" when a test calls run more
    // than once.
    std::string script(const std::string& name, const std::string& body, fs::perms perms = fs::perms(0755)) {
        const fs::path path = fs::path(dir_) / name;
        // The stream is a temporary, so the file is closed at the end of this statement. It has to
        // be: Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, perms);
        return path.string();
    }

    // Short stop waits keep the time-limit cases quick.
    static ActionRunner::Options quick() {
        ActionRunner::Options options;
        options.stopWait = 0.3;
        // Bounds how long a run goes on waiting for output after the script has ended while
        // another process still holds the pipe open.
        options.drainWait = 1;
        return options;
    }

    // Runs body as a script with no arguments. The default limit of 20 seconds is far above what
    // the scripts need, so a time-out shows up only in tests that pass a small limit.
    Output run(const std::string& body, double timeout = 20,
               const std::optional<ActionRunner::Environment>& environment = std::nullopt) {
        return ActionRunner::run(script("s", body), {}, timeout, environment, quick());
    }

    // A process is gone once it no longer exists or is only waiting to be reaped.
    static bool isGone(pid_t pid) {
        // The stat line reads "pid (name) state ...", and the name may itself hold spaces or
        // brackets, so the state is looked for after the last ')'. In "42 (sh) Z 1" that bracket
        // is at index 6 and the state at index 8; Z marks a process that has ended but is not yet
        // reaped. A line too short to hold a state counts as still running.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = content.rfind(')');
        return close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z';
    }

    // Waits (boundedly) for the process to end; true when it did.
    static bool waitUntilGone(pid_t pid) {
        // 500 tries with 10 ms between them give the process about five seconds. Waiting is needed
        // because a signal takes effect, and the process entry goes away, some time after kill has
        // returned.
        for (int i = 0; i < 500; ++i) {
            if (isGone(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Reads the pid a script printed with "echo $!" and notes it for TearDown. Text without a
    // number gives 0, which is not noted: kill with 0 would signal the test program's own process
    // group, and a negative number would also address a group. Callers assert that the result is
    // above 0, because /proc has no entry for 0 and isGone would then report success.
    pid_t firstLineAsPid(const std::string& text) {
        const pid_t pid = std::atoi(text.substr(0, text.find('\n')).c_str());
        if (pid > 0) leftovers_.push_back(pid);
        return pid;
    }

    std::string dir_;
    // Pids of background processes started by scripts, killed in TearDown whether the test passed
    // or not.
    std::vector<pid_t> leftovers_;
};

// The two streams must stay apart and arrive byte for byte, with no newline added to "no newline".
// A non-zero exit is not a launch error: the status is passed on, up to the largest exit code 255,
// and only status 0 counts as success.
TEST_F(ActionRunnerTests, CapturesOutputAndExitStatus) {
    struct Case {
        const char* body;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"echo out; echo err >&2", 0, "out\n", "err\n"},
        {"printf 'no newline'", 0, "no newline", ""},
        {"echo partial; exit 3", 3, "partial\n", ""},
        {"echo bad >&2; exit 255", 255, "", "bad\n"},
        {"exit 0", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Output output = run(c.body);
        EXPECT_EQ(output.status, c.status);
        EXPECT_EQ(output.stdout, c.out);
        EXPECT_EQ(output.stderr, c.err);
        EXPECT_FALSE(output.timedOut);
        EXPECT_FALSE(output.launchError);
        EXPECT_EQ(output.succeeded(), c.status == 0);
    }
}

TEST_F(ActionRunnerTests, ArgumentsArePassedUnchangedWithoutAShell) {
    // Each argument is printed in its own brackets, so one that was split or expanded on the way
    // would show. A shell in between would turn "two words" into two pairs, replace $HOME and *,
    // and run the echo after the semicolon.
    const std::string tool = script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    const Output output = ActionRunner::run(tool, {"two words", "$HOME", "*", "; echo injected"}, 20);
    EXPECT_EQ(output.stdout, "[two words][$HOME][*][; echo injected]");
}

// The script signals itself through $$, so "after" is never printed. The status is then the bare
// signal number, and the summary puts it in the same "exit code" title as an ordinary failure.
TEST_F(ActionRunnerTests, ChildEndedBySignalReportsTheSignal) {
    const Output output = run("echo before; kill -USR1 $$; echo after");
    EXPECT_EQ(output.status, SIGUSR1);
    EXPECT_EQ(output.stdout, "before\n");
    EXPECT_FALSE(output.timedOut);
    EXPECT_FALSE(output.succeeded());
    EXPECT_EQ(ActionRunner::summary("sig", output, 60).title,
              "“sig” failed (exit code " + std::to_string(SIGUSR1) + ")");
}

TEST_F(ActionRunnerTests, LargeOutputIsBoundedAndDoesNotBlockTheChild) {
    // 1 MB on standard output and 300 KB on standard error, far beyond a pipe's buffer.
    const Output output = run("head -c 1048576 /dev/zero | tr '\\000' a\n"
                              "head -c 300000 /dev/zero | tr '\\000' b >&2\n"
                              "echo done >&2");
    // Status 0 without a time-out shows that the script reached its end. If the runner stopped
    // reading once it had kept enough, the child would block on a full pipe until the limit.
    EXPECT_EQ(output.status, 0);
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.stdout, std::string(ActionRunner::keepBytes, 'a'));
    // The beginning is what is kept: "done" comes after 300000 bytes of b, beyond keepBytes, and
    // so is missing here.
    EXPECT_EQ(output.stderr, std::string(ActionRunner::keepBytes, 'b'));
}

TEST_F(ActionRunnerTests, InvalidUtf8IsReplacedAndACharacterCutAtTheLimitToo) {
    // Octal 377 is the byte 0xFF, which UTF-8 never uses, and 303 is the first byte of a two-byte
    // character whose second byte never comes. Each becomes one U+FFFD.
    Output output = run("printf '\\377ok\\303'");
    EXPECT_EQ(output.stdout, "\uFFFDok\uFFFD");

    // 65535 bytes and then a two-byte "é": only its first byte is kept.
    output = run("head -c 65535 /dev/zero | tr '\\000' x; printf '\\303\\251 tail'");
    // keepBytes is 65536, so the cut falls inside the character. Decoding comes after the cut,
    // which is why the result can be longer than the limit: 65535 bytes of x plus the three bytes
    // of U+FFFD.
    EXPECT_EQ(output.stdout, std::string(ActionRunner::keepBytes - 1, 'x') + "\uFFFD");
}

TEST_F(ActionRunnerTests, StartsInTheHomeFolderWithNothingOnStandardInput) {
    // read fails at once when standard input is at its end, so the script prints "eof" instead of
    // hanging or taking the test program's input. pwd -P resolves symbolic links, hence the
    // canonical home folder in the comparison.
    const Output output = run("if read line; then echo \"read $line\"; else echo eof; fi; pwd -P");
    std::error_code error;
    const std::string home = fs::canonical(paths::homeFolder(), error).string();
    ASSERT_FALSE(error);
    EXPECT_EQ(output.stdout, "eof\n" + home + "\n");
}

// A given environment replaces the program's own instead of adding to it: HOME and LC_ALL are not
// in it, and the ${NAME-text} form prints its fallback only for an unset variable. PATH is the one
// variable that is changed or added. "/usr/local/bin/" with its closing slash does not count as
// "/usr/local/bin", so that folder is still put in front.
TEST_F(ActionRunnerTests, ChildGetsTheGivenEnvironmentWithPathCompleted) {
    struct Case {
        std::optional<std::string> path;
        std::string seen;
    };
    const Case cases[] = {
        {std::nullopt, "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"/usr/local/bin:/usr/bin", "/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
        {"/usr/local/bin/:/usr/bin", "/opt/homebrew/bin:/usr/local/bin:/usr/local/bin/:/usr/bin"},
        {"/opt/homebrew/bin:/usr/local/bin", "/opt/homebrew/bin:/usr/local/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        ActionRunner::Environment environment{{"GREETING", "hello world"}};
        if (c.path) environment["PATH"] = *c.path;
        const Output output = run("echo \"$PATH\"; echo \"$GREETING\"; echo \"${HOME-no home}\"; "
                                  "echo \"${LC_ALL-no locale}\"",
                                  20, environment);
        EXPECT_EQ(output.stdout, c.seen + "\nhello world\nno home\nno locale\n");
    }
}

TEST_F(ActionRunnerTests, ChildGetsTheProgramEnvironmentWhenNoneIsGiven) {
    ::setenv("TARVELLO_RUNNER_PROBE", "a=b c", 1);
    const Output output = run("echo \"$TARVELLO_RUNNER_PROBE\"; echo \"$PATH\"");
    ::unsetenv("TARVELLO_RUNNER_PROBE");
    // The expected PATH is computed from this machine's own value, so the test holds whatever that
    // is. A null result has to become nullopt, since a std::string must not be built from a null
    // pointer.
    const char* path = std::getenv("PATH");
    EXPECT_EQ(output.stdout,
              "a=b c\n" +
                  ActionRunner::completedPath(path ? std::optional<std::string>(path) : std::nullopt) + "\n");
}

TEST_F(ActionRunnerTests, SignalsIgnoredByTheProgramStartAtTheirDefaults) {
    // With SIGPIPE ignored here, a child inheriting that would see write errors
    // instead of ending quietly at a closed pipe.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const Output output = run("yes | head -n 1");
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.stdout, "y\n");
    // This is the check that tells. The pipeline's status is that of head, which is 0 either way,
    // but with SIGPIPE still ignored yes would print a write error here.
    EXPECT_EQ(output.stderr, "");
}

// A tool that cannot be executed gives status -1, no output and a launchError made of the path and
// the system's error text. The summary takes that text over as its detail.
TEST_F(ActionRunnerTests, MissingOrUnrunnableToolIsALaunchError) {
    const std::string plain = script("plain", "echo never", fs::perms(0644));
    fs::create_directory(fs::path(dir_) / "folder");
    struct Case {
        std::string tool;
        std::string message;
    };
    // The system refuses to execute a folder with the same error as a file that has no execute
    // permission, so the last two messages are equal.
    const Case cases[] = {
        {dir_ + "/missing-tool", "No such file or directory"},
        {plain, "Permission denied"},
        {dir_ + "/folder", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const Output output = ActionRunner::run(c.tool, {"x"}, 20);
        EXPECT_EQ(output.status, -1);
        EXPECT_EQ(output.stdout, "");
        EXPECT_EQ(output.stderr, "");
        EXPECT_FALSE(output.timedOut);
        ASSERT_TRUE(output.launchError);
        EXPECT_EQ(*output.launchError, c.tool + ": " + c.message);
        const auto summary = ActionRunner::summary("tool", output, 60);
        EXPECT_EQ(summary.title, "“tool” could not start");
        EXPECT_EQ(summary.detail, *output.launchError);
        EXPECT_TRUE(summary.failed);
    }
}

// The script itself exists, and the message must name the folder. With the tool's path in front of
// the same error text, the tool would seem to be the missing one.
TEST_F(ActionRunnerTests, MissingWorkingFolderIsNamedInTheLaunchError) {
    ActionRunner::Options options = quick();
    options.workingFolder = dir_ + "/gone";
    const Output output = ActionRunner::run(script("s", "echo hi"), {}, 20, std::nullopt, options);
    ASSERT_TRUE(output.launchError);
    EXPECT_EQ(*output.launchError, dir_ + "/gone: No such file or directory");
}

TEST_F(ActionRunnerTests, ChildHonouringTheStopRequestEndsAtTheFirstSignal) {
    // exec puts sleep in the place of the shell, so no shell is left between the signal and the
    // sleeping process. sleep does not handle SIGTERM and ends at once.
    const Output output = run("echo started; exec sleep 30", 0.2);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, SIGTERM); // no kill was needed
    EXPECT_EQ(output.stdout, "started\n");
    EXPECT_FALSE(output.succeeded());
}

TEST_F(ActionRunnerTests, ChildIgnoringTheStopRequestIsKilledWithItsChildren) {
    // The ignored SIGTERM is inherited by the background sleep as well.
    const Output output = run("trap '' TERM\nsleep 30 &\necho $!\nexec sleep 30", 0.2);
    EXPECT_TRUE(output.timedOut);
    // SIGTERM has no effect on either process, so the run has to go on to SIGKILL after the stop
    // wait. The status reports the signal that really ended the child.
    EXPECT_EQ(output.status, SIGKILL);
    const pid_t grandchild = firstLineAsPid(output.stdout);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilGone(grandchild));
}

// The reported status and the clean-up are separate matters here. The script's own process ends at
// SIGTERM and sets the status, yet the background sleep still has to be killed, which only SIGKILL
// can do.
TEST_F(ActionRunnerTests, ChildStoppedAtItsLimitLeavesNoChildrenRunning) {
    // The script itself ends at SIGTERM, but a child it started ignores SIGTERM (from
    // its very start, so there is no race) and holds the output pipe open.
    const Output output = run("trap '' TERM\nsleep 30 &\necho $!\ntrap - TERM\nexec sleep 30", 0.2);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, SIGTERM);
    const pid_t grandchild = firstLineAsPid(output.stdout);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilGone(grandchild));
}

TEST_F(ActionRunnerTests, ProgramStartedByAScriptThatEndedNormallyKeepsRunning) {
    // A script may start something meant to outlive it; only a stopped script's
    // children are ended. The run returns after the output wait although the
    // background process still holds the pipe.
    ActionRunner::Options options = quick();
    // The background sleep keeps the pipe open for 30 seconds, so this wait alone decides how soon
    // the run returns.
    options.drainWait = 0.2;
    const Output output =
        ActionRunner::run(script("bg", "sleep 30 &\necho $!"), {}, 20, std::nullopt, options);
    EXPECT_EQ(output.status, 0);
    EXPECT_FALSE(output.timedOut);
    const pid_t background = firstLineAsPid(output.stdout);
    ASSERT_GT(background, 0);
    // The process must still be there after the run has returned. firstLineAsPid has noted it, so
    // TearDown ends it.
    EXPECT_FALSE(isGone(background));
}

TEST_F(ActionRunnerTests, RunsOnSeveralThreadsAtOnceStayApart) {
    constexpr int runs = 4;
    std::vector<std::string> tools;
    // The scripts are all written before the first thread starts. A child forked while a script is
    // open for writing could inherit that open file, and executing the script would then fail.
    for (int i = 0; i < runs; ++i)
        tools.push_back(script("t" + std::to_string(i),
                               "sleep 0.1; echo " + std::to_string(i) + "; exit " + std::to_string(i)));
    // Sized in advance, so each thread assigns only its own element and the vector never moves
    // while threads write to it.
    std::vector<Output> outputs(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i)
        threads.emplace_back(
            [&, i] { outputs[i] = ActionRunner::run(tools[i], {}, 20, std::nullopt, quick()); });
    for (auto& t : threads)
        t.join();
    // Every script prints and exits with its own number after a short sleep that makes the runs
    // overlap. A run that read another's pipe or reaped another's child would show a wrong number.
    for (int i = 0; i < runs; ++i) {
        EXPECT_EQ(outputs[i].status, i);
        EXPECT_EQ(outputs[i].stdout, std::to_string(i) + "\n");
    }
}

// Of the two folders to add, only those not yet in the list are put in front, Homebrew's first,
// and the existing text is kept as it is, with its order and its empty pieces.
// "/usr/bin:/opt/homebrew/bin" therefore gains only /usr/local/bin. Without any PATH the usual
// system folders are used as the base, which differs from a PATH that is set but empty.
TEST(ActionRunnerPathTests, CompletedPathPutsTheMissingFoldersInFront) {
    struct Case {
        std::optional<std::string> path;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"/usr/bin", "/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
        {"/usr/local/bin:/usr/bin", "/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
        {"/usr/bin:/opt/homebrew/bin", "/usr/local/bin:/usr/bin:/opt/homebrew/bin"},
        {"/usr/local/bin/:/usr/bin", "/opt/homebrew/bin:/usr/local/bin:/usr/local/bin/:/usr/bin"},
        {"::/usr/local/bin::", "/opt/homebrew/bin:::/usr/local/bin::"},
        // An empty piece would mean the working folder, so an empty PATH adds none.
        {"", "/opt/homebrew/bin:/usr/local/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        EXPECT_EQ(ActionRunner::completedPath(c.path), c.expected);
    }
}

} // namespace

namespace ActionRunner {
// GoogleTest finds this by argument-dependent lookup, so it must stand in Summary's own namespace;
// the unnamed namespace is closed and opened again around it for that reason. The text shows
// title, detail and failed, but not the fourth value that some expected summaries set.
void PrintTo(const Summary& s, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(s.title) << ", " << ::testing::PrintToString(s.detail) << ", "
        << (s.failed ? "failed" : "ok") << "}";
}
} // namespace ActionRunner

namespace {

// Builds the Output of a run that ended by itself. timedOut and launchError keep their defaults,
// and a test sets them afterwards to reach the other cases.
Output finished(int status, std::string out, std::string err = {}) {
    Output output;
    output.status = status;
    output.stdout = std::move(out);
    output.stderr = std::move(err);
    return output;
}

// The order is launch error, time-out, non-zero status, success. After a time-out or failure the
// detail comes from standard error, or from standard output when standard error is empty; after
// success only standard output counts, so a lone warning gives "No output". The fourth value is
// true in the rows whose detail is the runner's own message and not text from the tool. The limit
// is cut to whole seconds, 2.9 giving 2.
TEST(ActionRunnerSummaryTests, FirstMatchingCaseDecides) {
    Output launch = finished(-1, "");
    launch.launchError = "/x: No such file or directory";
    launch.timedOut = true; // a launch error wins over a time-out
    Output timedOut = finished(3, "out", "err line");
    timedOut.timedOut = true; // a time-out wins over a non-zero status
    Output timedOutQuiet = finished(SIGTERM, "");
    timedOutQuiet.timedOut = true;

    struct Case {
        const char* label;
        Output output;
        double timeout;
        ActionRunner::Summary expected;
    };
    const Case cases[] = {
        {"launch error",
         launch,
         60,
         {"“Deploy” could not start", "/x: No such file or directory", true, true}},
        {"timed out", timedOut, 60, {"“Deploy” was stopped after 60 seconds", "err line", true}},
        {"timed out, fraction dropped",
         timedOutQuiet,
         2.9,
         {"“Deploy” was stopped after 2 seconds", "", true}},
        {"failed, error shown",
         finished(2, "out", "  boom  \n"),
         60,
         {"“Deploy” failed (exit code 2)", "boom", true}},
        {"failed, output shown",
         finished(1, "only out\n"),
         60,
         {"“Deploy” failed (exit code 1)", "only out", true}},
        // Standard error that is not empty decides, even when it holds only blanks.
        {"failed, blank error",
         finished(1, "only out\n", " \n"),
         60,
         {"“Deploy” failed (exit code 1)", "", true}},
        {"failed quietly", finished(1, ""), 60, {"“Deploy” failed (exit code 1)", "", true}},
        {"finished", finished(0, "done\n", "warning"), 60, {"“Deploy” finished", "done", false}},
        {"finished, error only",
         finished(0, "", "warning\n"),
         60,
         {"“Deploy” finished", "No output", false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ActionRunner::summary("Deploy", c.output, c.timeout), c.expected);
    }
}

TEST(ActionRunnerSummaryTests, TextsComeFromTheLocalisationTable) {
    const std::string before = l10n::language();
    l10n::setLanguage("de");
    const auto failed = ActionRunner::summary("Deploy", finished(2, ""), 60);
    const auto quiet = ActionRunner::summary("Deploy", finished(0, ""), 60);
    // The language is shared by the whole process, so it is put back as soon as both summaries
    // exist.
    l10n::setLanguage(before);
    EXPECT_EQ(failed.title, "„Deploy“ ist fehlgeschlagen (Exit-Code 2)");
    EXPECT_EQ(quiet.detail, "Keine Ausgabe");
}

// Text is split at every kind of line break, each line is trimmed, blank ones are dropped and the
// first three are kept, with " …" added when more follow. A line above 120 characters keeps 119
// and gets "…", so it is 120 long again: 200 x become 119 x and the mark, while 120 y stay whole.
// A third line that is both long and followed by more gets both marks.
TEST(ActionRunnerLinesTests, KeepsThreeTrimmedLinesAndShortensLongOnes) {
    const std::string long200(200, 'x');
    const std::string exactly120(120, 'y');
    // 121 characters here are 242 scalars and 363 bytes. Counting scalars or bytes would cut much
    // earlier and could part an accent from its letter.
    const std::string accented121 = [] {
        std::string s;
        for (int i = 0; i < 121; ++i)
            s += "e\u0301"; // one character, two scalars
        return s;
    }();
    std::string accented119;
    for (int i = 0; i < 119; ++i)
        accented119 += "e\u0301";

    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"only blank lines", " \n\t\n\r\n", ""},
        {"five lines", "   first   \n\nsecond\nthird\nfourth\nfifth\n", "first\nsecond\nthird …"},
        {"exactly three", "a\nb\nc\n\n", "a\nb\nc"},
        {"every line break", "a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h", "a\nb\nc …"},
        {"unicode spaces trimmed", "\u00A0\u2003word\u3000\t", "word"},
        {"long line", long200, std::string(119, 'x') + "…"},
        {"line of exactly 120", exactly120, exactly120},
        {"characters, not bytes", accented121, accented119 + "…"},
        {"long third line with more", "a\nb\n" + long200 + "\nd", "a\nb\n" + std::string(119, 'x') + "… …"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ActionRunner::lines(c.text), c.expected);
    }
}

// A run of bytes that could still have become a character gives one U+FFFD, as E2 82 does. Where a
// byte already rules that out, each byte is replaced by itself: C0 can start nothing, A0 may not
// follow ED, and 90 may not follow F4. The last row passes its length, because a string made from
// the bare literal would end before the zero byte.
TEST(ActionRunnerDecodeTests, ReplacesEachInvalidSequence) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "café"},
        {"\xF0\x9F\x98\x80", "\U0001F600"},
        {"\xFF", "\uFFFD"},
        {"a\xC3", "a\uFFFD"},   // cut at the end
        {"\xE2\x82", "\uFFFD"}, // the start of a three-byte sequence: one replacement
        {"\xE2\x82x", "\uFFFDx"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                     // overlong form
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionRunner::decodeUtf8(c.bytes), c.expected);
}

} // namespace
} // namespace tarvello
