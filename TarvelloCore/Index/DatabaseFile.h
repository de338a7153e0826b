#pragma once
// How every SQLite database of the program ("index.db", "passages.db", "semantic.db", and
// any later one) is made private, opened and checked.
//
// The rule: never open and close a descriptor of a database file, or of its "-wal" and
// "-shm" companions, in a process that may hold a connection to it. POSIX record locks
// belong to the process, not to the descriptor: closing any descriptor of the file drops
// every lock the process holds on it, SQLite's included. Another process that then closes
// its own connection believes it is the last user, checkpoints and deletes the write-ahead
// log under the live connections, which from then on write into a deleted file. So:
// - a new database is made private before any connection to it can exist (`prepare`);
// - modes of existing files are changed by path (chmod), never through a descriptor;
// - code that only reads (the command-line modes) opens with `openReadOnly`, which creates,
//   migrates and sets aside nothing;
// - damage is believed only when a fresh connection confirms it (`check`).

#include <string>

struct sqlite3;

namespace tarvello::databasefile {

// Sets the library up the way every connection of the program uses it; call before opening
// any connection (the first call does the work, later ones nothing). SQLite keeps no count of
// the memory it allocates: the count takes one process-wide lock around every allocation,
// which the writers and readers of the program's threads would otherwise share.
void configureLibrary();

// Call before the first connection to `path` opens (with create). When nothing is at `path`
// yet, an empty file readable by the owner only is made there without ever being opened at
// that path (an empty file is a valid empty database, and SQLite gives its "-wal" and "-shm"
// the database's mode). An existing database file or companion that group or others may read
// is tightened to 0600 by path. Errors are ignored: the open that follows reports them.
void prepare(const std::string& path);

// A read-only connection (SQLITE_OPEN_READONLY, no create) in serialized mode with the busy
// time-out, that never checkpoints when it closes. Throws IndexError::open when the file
// cannot be opened; a damaged file opens and fails at its first statement.
sqlite3* openReadOnly(const std::string& path, int busyTimeoutMs);

enum class Health {
    ok,      // the quick check said "ok"
    damaged, // the file is no database, or the quick check found damage
    unknown, // the check could not run (missing file, busy, unreadable, out of memory…)
};

// SQLite's quick check on a connection of its own, opened read-only for the check alone:
// the second, independent opinion that must confirm damage before a file is set aside.
Health check(const std::string& path);

// Whether SQLite's message or result code says the file is damaged: "not a database",
// "malformed" or "corrupt" in the message, or the primary code SQLITE_CORRUPT or
// SQLITE_NOTADB.
bool isDamageMessage(const std::string& message);
bool isDamageCode(int code);

// Why a database in `folder` could not be opened, in words for the user: the first of
// the folder, the database file and its two companions that is missing where it must be, is
// not what it should be (a folder where a file belongs) or cannot be read and written, with
// the system's reason; else SQLite's own message.
std::string openProblem(const std::string& path, const std::string& sqliteMessage);

} // namespace tarvello::databasefile
