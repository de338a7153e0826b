#pragma once
// Reading and atomically writing whole files.

#include "Support/Date.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace tarvello::fileio {

// The whole of a regular file, opened as openRegularFile does; nothing when the path is not
// a regular file or cannot be opened or read.
std::optional<std::string> readFile(const std::string& path);

// Opens a regular file for reading (links followed unless `followLink` is false) and
// gives its descriptor, or -1 with errno set (EISDIR for a folder, EINVAL for anything
// else but a regular file).
// What the path names is looked at before anything is opened: a named pipe, a socket or
// a device is never opened (opening a pipe would release a program waiting to write into
// it, and its message would go nowhere), and the file opened is the one looked at, even
// when the path is changed meanwhile. The descriptor is the caller's to close.
int openRegularFile(const std::string& path, bool followLink = true);

// Why a regular file could not be opened or read: nothing is there (or a folder on the way
// is missing), this user may not read it, it is a folder, it is no regular file (a pipe, a
// socket, a device), or the system's `error` when reading failed otherwise.
struct ReadFailure {
    enum class Kind { missing, notAllowed, folder, notRegularFile, failed };
    Kind kind = Kind::failed;
    int error = 0;
    friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};
// A regular file opened as openRegularFile opens it: its descriptor, which the caller
// closes, or why not.
std::variant<int, ReadFailure> openRegularFileOrWhy(const std::string& path);
// At most `maxBytes` from the start of a regular file opened so, read to its end (not by its
// reported size, so kernel attribute files read whole), or why not.
std::variant<std::string, ReadFailure> readRegularFile(const std::string& path, std::size_t maxBytes);

// The same, or nothing when the path is not a regular file or cannot be opened or read.
std::optional<std::string> readRegularFileStart(const std::string& path, std::size_t maxBytes);

// Whether the path names a regular file this process may read, found out the same way:
// for a file a tool is to read by its path.
bool isReadableRegularFile(const std::string& path);

// Writes `data` to a temporary file beside `path`, created with `mode` before any
// data goes in, flushes it to disk and renames it over `path`. Returns an error
// message, or nullopt on success. The old file stays whole when anything fails.
std::optional<std::string> writeAtomically(const std::string& path, std::string_view data,
                                           mode_t mode = 0600);
// The same for a text given in pieces, written one after another (never joined in memory).
std::optional<std::string> writeAtomically(const std::string& path,
                                           const std::vector<std::string_view>& pieces, mode_t mode = 0600);

// The same for data made piece by piece, so that it is never held whole: `produce` hands each
// piece to the writer it is given, which answers false once writing failed; `produce` answers
// false when it stopped before the end (a failed write, or a reason of its own). Then nothing
// replaces `path` and the answer is an error message.
using PieceWriter = std::function<bool(std::string_view piece)>;
std::optional<std::string> writeAtomicallyInPieces(const std::string& path,
                                                   const std::function<bool(const PieceWriter&)>& produce,
                                                   mode_t mode = 0600);

// Removes what writeAtomically leaves beside `path` when the program is ended between making
// its temporary file and renaming it: the regular files of this user named path + ".tmp-" and
// six letters or digits. So too what copyAside leaves of a copy of `path` cut short (named
// path + suffix + "-" + time + ".partial", with or without such a temporary mark after it): the
// file it copies is left as it was, so the next change copies it again. Nothing else is
// removed, and no file is opened. Only for a file this process alone writes and copies, at a
// moment it does neither (a write under way would lose its file). The paths removed.
std::vector<std::string> removeLeftoverTemporaries(const std::string& path);

// Removes what writeAtomically(path, …, mode) leaves when the program is ended before its
// rename, for a file in a folder that is not the program's own (such as an export the user
// placed): only the regular files of this user named path + ".tmp-" and six letters or digits,
// with exactly `mode` for permissions and no other name (link) of their own. Looked at without
// following a link and without opening any. For a file this process alone writes, at a moment
// it does not. The paths removed.
std::vector<std::string> removeUnfinishedWrites(const std::string& path, mode_t mode);

// Removes the copies of `path` that setAside or copyAside made under `suffix` (such as
// ".damaged"): the regular files of this user named path + suffix + "-" + time, with "-2",
// "-3", … after it. For a file whose copies must not outlive it (they hold what it held). As
// removeLeftoverTemporaries, nothing else is removed, no link followed and no file opened. The
// paths removed.
std::vector<std::string> removeSetAsideCopies(const std::string& path, std::string_view suffix);

// Creates the folder and its parents; the last component gets `mode`. Returns an error message.
std::optional<std::string> createFolders(const std::string& path, mode_t mode = 0700);

// A folder only this user may enter: created like createFolders with mode 0700, and an
// existing folder of this user that others may read or enter is tightened to 0700.
// Returns an error message.
std::optional<std::string> createPrivateFolder(const std::string& path);

// Moves whatever carries the name (a damaged file, a pipe, a folder) aside under a name
// of its own: path + suffix + "-" + `now` in UTC as yyyyMMddTHHmmssZ, with "-2", "-3", …
// added while that name is taken, so an earlier copy is never replaced. The copy gets
// mode 0600 (0700 for a folder; a symbolic link is moved as it is). Returns the copy's
// path; nothing when there was nothing to move or it could not be moved.
std::optional<std::string> setAside(const std::string& path, Date now, std::string_view suffix = ".damaged");

// Copies a regular file beside itself under a name of its own, made as setAside makes it
// (mode 0600, never replacing an earlier copy); the file itself is left as it is. The copy's
// path, or why it could not be made.
struct CopyFailure {
    std::string reason;
};
std::variant<std::string, CopyFailure> copyAside(const std::string& path, Date now, std::string_view suffix);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// The path with every symbolic link resolved, or nothing when that fails.
std::optional<std::string> realPath(const std::string& path);

} // namespace tarvello::fileio
