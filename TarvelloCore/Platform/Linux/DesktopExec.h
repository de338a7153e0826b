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

// The absolute path of a program: an absolute name as it is, else the first executable regular
// file of that name in the colon-separated `searchPath`; nothing when there is none.
std::optional<std::string> findProgram(const std::string& name, std::string_view searchPath);

// Whether `path` is an executable regular file: a program a search along the path would take.
bool isProgram(const std::string& path);

} // namespace tarvello::DesktopExec
