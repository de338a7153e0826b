#pragma once
// The program a ".desktop" entry's Exec line ends up running in the process the launcher
// starts, and what it gives that program whatever is opened. Many entries start their program
// through `env` (to set a variable) or a shell's `-c "exec PROGRAM …"`: both replace themselves
// with the program, so the process that shows the window runs that program, with the
// arguments `env` or the shell handed on. They are read here as those tools would run them;
// what cannot be told for sure (a shell command that does more than exec a program, an `env`
// switch not known here) is left as it is written, the wrapper being the program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::StartedProgram {

struct Started {
    std::string program;            // as named: a path, or a bare name looked for on PATH
    std::vector<std::string> fixed; // its arguments that hold no field code, in order
    friend bool operator==(const Started&, const Started&) = default;
};

// The program `exec` runs and its fixed arguments (DesktopExec::fixedArguments), through any
// number of `env` and `sh`/`bash`/`dash -c "exec …"` wrappers. Nothing when the value is empty
// or its quoting is broken.
std::optional<Started> of(std::string_view exec);

// Whether the program (a file name, "python3.12", "bash") runs whatever it is given: a shell,
// an interpreter, `env`. Its name alone says nothing of what it runs; a process of it is told
// apart only by its arguments.
bool runsWhatItIsGiven(std::string_view programName);

// Whether a process's command line can tell a process of this start from any other program's:
// the program is its own (not one that runs whatever it is given), or it is given something
// more than bare switches (a script, a module, a command). An entry "python3 %F" holds
// nothing of its own: any python3 fits it.
bool commandLineTellsIt(const Started& started);

} // namespace tarvello::StartedProgram
