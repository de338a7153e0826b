// What an entry's Exec line ends up running in the process the launcher starts: through `env`
// and a shell's `-c "exec …"`, read as those tools read their words, and left as written
// wherever that cannot be told for sure.

#include "Platform/Linux/StartedProgram.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Args = std::vector<std::string>;
using Started = StartedProgram::Started;

TEST(StartedProgram, EnvAndAShellsExecAreSeenThroughAsTheyRunTheirWords) {
    const struct {
        const char* exec;
        std::optional<Started> expected;
    } cases[] = {
        {"prog %U", Started{"prog", {}}},
        {"/usr/bin/python3 /opt/app/main.py %F", Started{"/usr/bin/python3", {"/opt/app/main.py"}}},
        // env: assignments and switches are its own.
        {"env VAR=1 prog --flag %U", Started{"prog", {"--flag"}}},
        {"/usr/bin/env -i A=1 B= prog", Started{"prog", {}}},
        {"env -u NAME -uOTHER --unset=THIRD --unset FOURTH prog x", Started{"prog", {"x"}}},
        {"env -iv -0 -- A=1 prog", Started{"prog", {}}},
        {"env - prog", Started{"prog", {}}},
        {"env -C /tmp --chdir=/ prog", Started{"prog", {}}},
        {"env --ignore-environment --default-signal=PIPE --block-signal prog", Started{"prog", {}}},
        {"env -S \"A=1 prog 'two words'\" more", Started{"prog", {"two words", "more"}}},
        {"env -S\"-i prog\" x", Started{"prog", {"x"}}},
        {"env --split-string=\"prog -a\"", Started{"prog", {"-a"}}},
        // A shell that execs one program, with the positional parameters it is given.
        {"sh -c \"exec prog --flag\"", Started{"prog", {"--flag"}}},
        {"/bin/bash -c 'exec prog'",
         Started{"/bin/bash", {"-c", "'exec", "prog'"}}}, // Exec quotes only with "
        {"bash -ec \"exec -- prog 'two words'\"", Started{"prog", {"two words"}}},
        {"dash -c \"exec prog \\\"$@\\\"\" dash --fixed %F", Started{"prog", {"--fixed"}}},
        {"sh -c \"exec prog \\\"$1\\\" \\\"$2\\\"\" sh one two %U", Started{"prog", {"one", "two"}}},
        {"sh -c \"exec prog \\\"$1\\\"\" sh %f", Started{"prog", {}}},
        {"sh -c \"exec prog \\\"$2\\\" x\" sh %F two", Started{"prog", {"x"}}},
        {"sh -c \"exec prog \\\"$2\\\"\" sh", Started{"prog", {""}}},
        {"sh -c \"exec \\\"$0\\\" --flag\" /opt/prog %U", Started{"/opt/prog", {"--flag"}}},
        {"sh -c \"exec \\\"$0\\\"\"", Started{"sh", {}}},
        // Wrappers in wrappers.
        {"env A=1 sh -c \"exec env B=2 prog x\"", Started{"prog", {"x"}}},
        // What cannot be told for sure is left as written: the wrapper is the program.
        {"sh -c \"prog --flag\"", Started{"sh", {"-c", "prog --flag"}}},
        {"sh -c \"exec prog; other\"", Started{"sh", {"-c", "exec prog; other"}}},
        {"sh -c \"exec prog $HOME\"", Started{"sh", {"-c", "exec prog $HOME"}}},
        {"sh -c \"exec prog > log\"", Started{"sh", {"-c", "exec prog > log"}}},
        {"sh -c \"exec A=1 prog\"", Started{"sh", {"-c", "exec A=1 prog"}}},
        {"sh -c \"exec -a name prog\"", Started{"sh", {"-c", "exec -a name prog"}}},
        {"sh /opt/app/run.sh", Started{"sh", {"/opt/app/run.sh"}}},
        {"sh -x -c \"exec prog\"", Started{"sh", {"-x", "-c", "exec prog"}}},
        {"env --weird prog", Started{"env", {"--weird", "prog"}}},
        {"env A=1", Started{"env", {"A=1"}}},
        {"env FILE=%f prog", Started{"env", {"prog"}}},
        {"env -S \"prog $HOME\"", Started{"env", {"-S", "prog $HOME"}}},
        {"", std::nullopt},
        {"\"unterminated", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartedProgram::of(c.exec), c.expected) << c.exec;
}

// A shell, an interpreter or env runs what it is given, whatever it is called on this system.
// Its command line tells a process of an entry apart only by what the entry gives it.
TEST(StartedProgram, OnlyWhatIsTheEntrysOwnTellsAProcessByItsCommandLine) {
    const struct {
        const char* exec;
        bool tells;
    } cases[] = {
        {"gimp %U", true},
        {"/opt/app/bin/app --new-window", true},
        {"python3 %F", false},
        {"/usr/bin/python3.12 -u %F", false},
        {"perl5.38", false},
        {"wine64 %f", false},
        {"java -jar /opt/app/app.jar", true},
        {"python3 -m app", true},
        {"sh /opt/app/run.sh", true},
        {"env A=1 python3 %F", false},
        {"sh -c \"exec node \\\"$@\\\"\" sh %F", false},
        {"env A=1 prog", true},
    };
    for (const auto& c : cases) {
        const auto started = StartedProgram::of(c.exec);
        ASSERT_TRUE(started) << c.exec;
        EXPECT_EQ(StartedProgram::commandLineTellsIt(*started), c.tells) << c.exec;
    }
}

} // namespace
} // namespace tarvello
