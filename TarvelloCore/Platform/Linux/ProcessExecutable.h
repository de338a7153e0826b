#pragma once
// The file name of the program a running process executes, read from its /proc entry: the
// target of its "exe" link ("/opt/KeePassXC/usr/bin/keepassxc" → "keepassxc"), else its
// "comm" (which the kernel cuts at 15 bytes) where the link cannot be read, as for another
// user's process. Never fails: nothing when neither can be read.

#include <optional>
#include <string>
#include <vector>

namespace tarvello::ProcessExecutable {

// `procRoot` is "/proc" except in tests.
std::optional<std::string> name(long pid, const std::string& procRoot = "/proc");
// The file name of its "exe" link alone: what the kernel recorded when the process started its
// program, never the "comm" a process may set to anything. Nothing when the link cannot be read.
std::optional<std::string> fileName(long pid, const std::string& procRoot = "/proc");
// The words of its command line ("cmdline"): the program as it was started and its arguments.
// What the process was started with, unless it wrote over them since; nothing when the entry
// cannot be read or is empty (a kernel thread, a process that has ended).
std::optional<std::vector<std::string>> commandLine(long pid, const std::string& procRoot = "/proc");

} // namespace tarvello::ProcessExecutable
