#pragma once
// Runs one external program (a user script, a Shortcut, an AppleScript action, the
// Shortcuts listing) to completion under a time limit, and turns the outcome into
// the title and detail of the action toast.

#include "Actions/Reason.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {
class ChildProcessLauncher;
}

namespace tarvello::ActionRunner {

// Bytes kept of each output stream.
inline constexpr std::size_t keepBytes = 65536;
// The PATH a child gets when the environment it starts from has none.
inline constexpr std::string_view defaultPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// The outcome of one run.
struct Output {
    int status = -1; // exit code, or the signal that ended the child; -1: not started
    // (glibc defines stdout and stderr as macros naming themselves, so these names are safe)
    std::string stdout;    // standard output, at most keepBytes, invalid UTF-8 replaced by U+FFFD
    std::string stderr;    // standard error, the same way
    bool timedOut = false; // not ended within the limit (even if it ended at the first stop)
    std::optional<std::string> launchError; // why the child could not start

    bool succeeded() const { return !launchError && !timedOut && status == 0; }
    friend bool operator==(const Output&, const Output&) = default;
};

using Environment = std::map<std::string, std::string>;

// How a run is carried out; the defaults are those of the program.
struct Options {
    ChildProcessLauncher* launcher = nullptr; // the system's when null
    std::string workingFolder;                // the home folder when empty
    double stopWait = 2;                      // seconds after each stop signal
    double drainWait = 2;                     // seconds for the output once the child ended
};

// Starts `tool` (an absolute path, never looked up in PATH, never run through a
// shell) with `args` in the home folder, standard input from the null device, and
// the environment `environment` (or the program's own) with PATH completed by
// `completedPath`. Blocks until the child ended or was stopped: the first stop
// request comes `timeout` seconds after the start. Never fails: a child that could
// not start is described by `launchError`.
Output run(const std::string& tool, const std::vector<std::string>& args, double timeout,
           const std::optional<Environment>& environment = std::nullopt, const Options& options = {});

// The PATH a child gets from the PATH of the environment it starts from (none: the
// default): "/opt/homebrew/bin" and "/usr/local/bin", those not already among its
// pieces, in front.
std::string completedPath(const std::optional<std::string>& path);

// The child's environment: `environment`, or the program's own, with PATH completed.
Environment childEnvironment(const std::optional<Environment>& environment);

// Why a run that did not succeed failed: why it could not start (a sentence of the program's
// own), else the lines() of its error text, or of its output when it wrote no error text
// (what it printed); an empty text when that holds nothing. Every failed run's toast says it
// this way.
Reason failure(const Output& output);

// The toast for a run of `name` that had the limit `timeout`.
struct Summary {
    std::string title;
    std::string detail;
    bool failed = false;
    // The detail is a sentence of the program's own (why the run could not start, "No output"),
    // not what the run printed: it is set in the text font, not the fixed one.
    bool sentence = false;
    friend bool operator==(const Summary&, const Summary&) = default;
};
Summary summary(std::string_view name, const Output& output, double timeout);

// The first three non-empty lines of an output stream, trimmed and shortened to 120
// characters, with " …" after the third when more followed.
std::string lines(std::string_view text);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string decodeUtf8(std::string_view bytes);

} // namespace tarvello::ActionRunner
