#pragma once
// The command line of a ".desktop" launcher's Exec key, turned into the arguments of a program
// started without a shell: its quoting is undone and the field codes (%f, %U, %i …) are removed,
// since the launcher is opened without files. The value comes as DesktopEntry gives it, with the
// string escapes (\s, \\ …) already undone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::DesktopExec {

// The program and its arguments; nothing when the value is empty or its quoting is broken.
// "%%" stands for a percent sign; an argument made of a field code alone is dropped.
std::optional<std::vector<std::string>> arguments(std::string_view exec);

// One word of an Exec value: its quoting undone, its field codes removed ("%%" stands for a
// percent sign), and whether it held any.
struct Word {
    std::string text;
    bool fieldCode = false;
    bool onlyFieldCode = false; // it held field codes and nothing else: the launcher drops it
};
// The words of the value, the program first; nothing when its quoting is broken.
std::optional<std::vector<Word>> words(std::string_view exec);

// The arguments Exec gives its program whatever the launcher opens: every word after the program
// with its quoting undone that holds no field code ("%%" stands for a percent sign). Nothing when
// the value is empty or its quoting is broken.
std::optional<std::vector<std::string>> fixedArguments(std::string_view exec);

// Whether an argument is a bare switch ("-c", "--new-window"): it says how a program runs, not
// what; the same program started another way may leave it out.
bool isBareSwitch(const std::string& word);

// Whether a process's command line (`commandLine`: the program as started, then its arguments)
// can be one the Exec with these fixed arguments started: each of them that is more than a bare
// switch ("-c", "--new-window") is among the arguments, in the same order. An interpreter's
// entry ("python3 /opt/app/main.py", "sh -c 'exec app'") is told from any other program the
// interpreter runs by what follows it; a bare switch may be left out by the same program
// started another way.
bool commandLineFits(const std::vector<std::string>& fixed, const std::vector<std::string>& commandLine);

// The absolute path of a program: an absolute name as it is, else the first executable regular
// file of that name in the colon-separated `searchPath`; nothing when there is none.
std::optional<std::string> findProgram(const std::string& name, std::string_view searchPath);

// Whether `path` is an executable regular file: a program a search along the path would take.
bool isProgram(const std::string& path);

} // namespace tarvello::DesktopExec
