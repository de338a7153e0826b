/*
 * Finds the user's scripts from configured paths and runs them. discover() expands and tidies each
 * path, looks at what is there, and takes either the item itself or a folder's direct entries;
 * kind() decides whether a candidate is a script. run() asks unavailableReason() before it starts
 * anything. The lists of extensions are the shared basis for these choices.
 */
#include "Actions/UserScripts.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace tarvello::UserScripts {

namespace fs = std::filesystem;

namespace {

// Entries in these lists are lower-case and have no dot, because extensionOf() lower-cases what it
// compares with them.
constexpr std::array<std::string_view, 3> shellExtensions = {"sh", "bash", "command"};
constexpr std::array<std::string_view, 3> appleScriptExtensions = {"applescript", "scpt", "scptd"};
constexpr std::array<std::string_view, 9> neverScripts = {"app", "workflow", "md",    "txt", "rtf",
                                                          "pdf", "json",     "plist", "log"};

template <std::size_t N> bool isOneOf(std::string_view value, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string extensionOf(std::string_view path) {
    return text::lower(paths::extension(paths::lastComponent(path)));
}

// The home folder of another user, for "~name".
std::optional<std::string> homeOfUser(const std::string& user) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small for the entry. It doubles until it reaches 1 MiB, so
    // the loop ends even if the error persists.
    while (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir) return std::nullopt;
    // pw_dir points into the local buffer, so the text has to be copied out.
    return std::string(found->pw_dir);
}

std::string expandTilde(const std::string& path, const std::string& home) {
    if (path.empty() || path[0] != '~') return path;
    const std::size_t slash = path.find('/');
    // For "~sam/bin" the slash is at 4, so three characters from index 1 give "sam". Both "~" and
    // "~/bin" give an empty name, which means the given home.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    if (user.empty()) return paths::expandTilde(path, home);
    const auto userHome = homeOfUser(user);
    if (!userHome) return path; // no such user: the path stays as written
    return slash == std::string::npos ? *userHome : paths::join(*userHome, path.substr(slash + 1));
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// What is at `path`, links followed: nothing, a folder or something else.
enum class Found { nothing, folder, other };

Found look(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A link whose target is gone counts as nothing, and so does a path whose status cannot be
    // read.
    if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
        return Found::nothing;
    return status.type() == fs::file_type::directory ? Found::folder : Found::other;
}

bool mayExecute(const std::string& path) {
    // AT_EACCESS checks with the effective user and group, where plain access() would use the real
    // ones.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The kind of one candidate; a script bundle (a folder) counts as not executable.
std::optional<UserScript::Kind> kindOfCandidate(const std::string& path, Found found) {
    // On a folder the execute permission means it may be entered, so it says nothing about running
    // it.
    const bool executable = found == Found::other && mayExecute(path);
    return kind(path, executable);
}

// The names of a folder's direct entries in the order the folder lists them; an
// unreadable folder gives none.
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        // A failure part way through keeps the names read so far.
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

} // namespace

std::optional<UserScript::Kind> kind(std::string_view path, bool isExecutable) {
    // The extension is judged before the permission: "notes.txt" is refused even when executable,
    // and "backup.sh" is accepted without the permission. Only an unlisted or absent extension
    // depends on isExecutable.
    const std::string extension = extensionOf(path);
    if (isOneOf(extension, shellExtensions)) return UserScript::Kind::shell;
    if (extension == "zsh") return UserScript::Kind::zsh;
    if (isOneOf(extension, appleScriptExtensions)) return UserScript::Kind::appleScript;
    if (isOneOf(extension, neverScripts)) return std::nullopt;
    if (isExecutable) return UserScript::Kind::executable;
    return std::nullopt;
}

// Results follow the configured order, with a folder's scripts in natural name order at the
// folder's place.
std::vector<UserScript> discover(const std::vector<std::string>& configured, const std::string& home) {
    std::vector<UserScript> result;
    std::unordered_set<std::string> taken;
    auto take = [&](const std::string& path, Found found) {
        // Duplicates are found by path text, so a script listed by itself and again through its
        // folder appears once, at its first place.
        if (taken.count(path)) return false;
        const auto scriptKind = kindOfCandidate(path, found);
        if (!scriptKind) return false;
        taken.insert(path);
        result.push_back({path, *scriptKind});
        return true;
    };

    for (const std::string& entry : configured) {
        const std::string path = withoutTrailingSlashes(expandTilde(entry, home));
        const Found found = look(path);
        if (found == Found::nothing) continue;
        // An AppleScript bundle ending in "scptd" is a folder on disk but is taken as one script,
        // not searched.
        if (found != Found::folder || extensionOf(path) == "scptd") {
            take(path, found);
            continue;
        }
        std::vector<std::string> names = entryNames(path);
        std::erase_if(names, [](const std::string& name) { return name.empty() || name[0] == '.'; });
        // Directory order is unspecified. Sorting before the limit is applied makes the choice of
        // entries predictable.
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return text::naturalCompare(a, b) < 0;
        });
        std::size_t fromThisFolder = 0;
        for (const std::string& name : names) {
            if (fromThisFolder >= folderLimit) break;
            const std::string child = paths::join(path, name);
            const Found childFound = look(child);
            if (childFound == Found::nothing) continue;
            // Subfolders are not entered; only script bundles pass.
            if (childFound == Found::folder && extensionOf(child) != "scptd") continue;
            // Only scripts really added count towards the limit, which starts afresh for each
            // configured folder. Duplicates and other files use up none of it.
            if (take(child, childFound)) ++fromThisFolder;
        }
    }
    return result;
}

std::vector<UserScript> discover(const std::vector<std::string>& configured) {
    return discover(configured, paths::homeFolder());
}

std::optional<std::string> unavailableReason(const UserScript& script) {
    if (script.kind == UserScript::Kind::appleScript)
        return l10n::tr("AppleScript is not available on this system");
    return std::nullopt;
}

ActionRunner::Output run(const UserScript& script, double timeout, const ActionRunner::Options& options) {
    // The reason is reported as a launch error in an otherwise default output, so callers handle
    // it like a tool that failed to start.
    if (auto reason = unavailableReason(script)) {
        ActionRunner::Output output;
        output.launchError = std::move(*reason);
        return output;
    }
    const Invocation invocation = script.invocation();
    return ActionRunner::run(invocation.tool, invocation.arguments, timeout, std::nullopt, options);
}

} // namespace tarvello::UserScripts
