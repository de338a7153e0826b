/*
 * Runs an external program through a launcher and reduces the outcome to a few lines of text for
 * display. A run builds a request, with PATH completed in a copy of the environment, blocks until
 * the launcher returns, and decodes the kept bytes of both streams. The resulting Output is then
 * turned into a title and a detail: a launch error is looked at first, then a timeout, then the
 * exit status. The functions keep no state of their own between calls.
 */
#include "Actions/ActionRunner.h"

#include "Actions/OutputLines.h"
#include "Localization/Localization.h"
#include "Platform/ChildProcessLauncher.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace tarvello::ActionRunner {

namespace {

// The order here is the order in which missing folders are put at the front of PATH.
constexpr std::string_view preferredFolders[] = {"/opt/homebrew/bin", "/usr/local/bin"};
constexpr std::size_t lineLimit = 3;
constexpr std::size_t longestLine = 120; // characters; longer lines are cut to 119 and "…"

Environment programEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals || equals == *entry) continue;
        // The first of two entries with the same name is the one getenv() sees.
        environment.emplace(std::string(*entry, std::size_t(equals - *entry)), std::string(equals + 1));
    }
    return environment;
}

std::int64_t wholeSeconds(double seconds) {
    // NaN must be caught here: it compares false with every bound and would reach the cast, which
    // is undefined for it. The cap below keeps huge limits within the range of the integer for the
    // same reason.
    if (std::isnan(seconds) || seconds <= 0) return 0;
    if (seconds >= 1e15) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(seconds); // the fraction is dropped
}

} // namespace

std::string completedPath(const std::optional<std::string>& path) {
    // No PATH and an empty PATH differ: the first takes the default, the second yields just the
    // two preferred folders.
    const std::string old = path ? *path : std::string(defaultPath);
    std::vector<std::string> pieces;
    // The pieces serve only for comparison; the old text is appended unchanged, so its order and
    // duplicates stay. "/usr/local/bin:/usr/bin" becomes
    // "/opt/homebrew/bin:/usr/local/bin:/usr/bin".
    for (auto& piece : text::split(old, U':'))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    std::vector<std::string> result;
    for (std::string_view folder : preferredFolders)
        if (std::find(pieces.begin(), pieces.end(), folder) == pieces.end()) result.emplace_back(folder);
    // An empty PATH stays out: an empty piece would mean the working folder.
    if (!old.empty()) result.push_back(old);
    return text::join(result, ":");
}

Environment childEnvironment(const std::optional<Environment>& environment) {
    Environment child = environment ? *environment : programEnvironment();
    const auto path = child.find("PATH");
    child["PATH"] =
        completedPath(path == child.end() ? std::nullopt : std::optional<std::string>(path->second));
    return child;
}

Output run(const std::string& tool, const std::vector<std::string>& args, double timeout,
           const std::optional<Environment>& environment, const Options& options) {
    ChildProcessLauncher::Request request;
    request.tool = tool;
    request.arguments = args;
    for (const auto& [name, value] : childEnvironment(environment))
        request.environment.push_back(name + "=" + value);
    request.workingFolder = options.workingFolder.empty() ? paths::homeFolder() : options.workingFolder;
    request.timeLimit = timeout;
    request.stopWait = options.stopWait;
    request.drainWait = options.drainWait;
    request.keepBytes = keepBytes;

    ChildProcessLauncher& launcher = options.launcher ? *options.launcher : ChildProcessLauncher::system();
    ChildProcessLauncher::Result result = launcher.run(request);

    Output output;
    // The status stays -1 and both texts stay empty here, so launchError has to be tested before
    // the status.
    if (result.launchError) {
        output.launchError = std::move(result.launchError);
        return output;
    }
    output.status = result.status;
    // Cut again here, so the limit holds whatever the launcher returned. A cut inside a character
    // leaves an incomplete sequence, which decoding turns into one U+FFFD.
    output.stdout = decodeUtf8(result.standardOutput.substr(0, keepBytes));
    output.stderr = decodeUtf8(result.standardError.substr(0, keepBytes));
    output.timedOut = result.timedOut;
    return output;
}

Reason failure(const Output& output) {
    if (output.launchError) return Reason::sentence(*output.launchError);
    // Standard error that is not empty decides, even when it holds only blanks.
    return Reason::output(lines(output.stderr.empty() ? output.stdout : output.stderr));
}

Summary summary(std::string_view name, const Output& output, double timeout) {
    const l10n::Argument quoted{std::string(name)};
    const auto failed = [&](std::string title) {
        Reason reason = failure(output);
        return Summary{std::move(title), std::move(reason.text), true, !reason.printed};
    };
    if (output.launchError) return failed(l10n::trf("“%@” could not start", {quoted}));
    // Tested before the status, because a child that was stopped may still have ended with status
    // 0.
    if (output.timedOut)
        return failed(l10n::trf("“%@” was stopped after %lld seconds", {quoted, wholeSeconds(timeout)}));
    if (output.status != 0)
        return failed(l10n::trf("“%@” failed (exit code %lld)", {quoted, std::int64_t(output.status)}));
    std::string detail = lines(output.stdout);
    if (detail.empty()) return {l10n::trf("“%@” finished", {quoted}), l10n::tr("No output"), false, true};
    return {l10n::trf("“%@” finished", {quoted}), std::move(detail), false};
}

std::string lines(std::string_view stream) {
    std::vector<std::string> kept = OutputLines::trimmedLines(stream);
    // Noted before the resize, which loses the count. The mark is added after the lines are
    // shortened, so a third line cut to 120 characters ends up with 122.
    const bool more = kept.size() > lineLimit;
    if (more) kept.resize(lineLimit);
    for (auto& line : kept)
        if (text::graphemeCount(line) > longestLine) line = text::graphemePrefix(line, longestLine - 1) + "…";
    if (more) kept.back() += " …";
    return text::join(kept, "\n");
}

std::string decodeUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(char(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Narrowing the second byte after E0 and F0 rejects overlong forms, which would spell a
        // character in more bytes than it needs.
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3, high = 0x9F; // no surrogates
        } else if (lead == 0xF0) {
            length = 4, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4, high = 0x8F; // nothing above U+10FFFF
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF cannot begin a sequence; each gets its
            // own replacement.
            out += replacement;
            ++i;
            continue;
        }
        // The longest valid beginning of a sequence becomes one replacement character.
        std::size_t good = 1;
        while (good < length && i + good < n) {
            const auto b = static_cast<unsigned char>(bytes[i + good]);
            const bool fits = good == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!fits) break;
            ++good;
        }
        if (good == length)
            out.append(bytes.substr(i, length));
        else
            out += replacement;
        // The byte that did not fit is not consumed but read again as a possible lead: E2 82 41
        // gives one U+FFFD and then "A", while ED A0 80 gives three U+FFFD. As good is at least 1,
        // the loop always advances.
        i += good;
    }
    return out;
}

} // namespace tarvello::ActionRunner
