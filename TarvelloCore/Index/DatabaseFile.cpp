#include "Index/DatabaseFile.h"

#include "Index/IndexError.h"
#include "Localization/Localization.h"
#include "Support/Paths.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvello::databasefile {

namespace {

// A private empty file made beside `path` and then linked to it, so the descriptor is closed
// before the file can be reached under the database's name: no connection can have locked
// it yet. Where hard links are not supported the file is made in place, exclusively; a file
// that did not exist a moment ago is locked by no connection either.
void createPrivate(const std::string& path) {
    std::string temporary = path + ".new-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) return;
    ::close(fd);
    const int linked = ::link(name.data(), path.c_str());
    const int error = errno;
    ::unlink(name.data());
    if (linked == 0 || error == EEXIST) return;
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created >= 0) ::close(created);
}

// Tightens a regular file that group or others may reach, by path.
void restrict(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        ::chmod(path.c_str(), info.st_mode & 0700);
    }
}

std::string quoted(const std::string& name) {
    return "\u201C" + name + "\u201D";
}

// The problem with one file SQLite needs, or nothing; a missing file is none (SQLite makes it).
std::optional<std::string> fileProblem(const std::string& path) {
    const std::string name = quoted(paths::lastComponent(path));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return l10n::trf("%@ cannot be reached: %@.", {name, std::string(std::strerror(errno))});
    }
    if (S_ISDIR(info.st_mode)) return l10n::trf("%@ is a folder where a file belongs.", {name});
    if (!S_ISREG(info.st_mode)) return l10n::trf("%@ is not an ordinary file.", {name});
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        return l10n::trf("%@ cannot be read and written: %@.", {name, std::string(std::strerror(errno))});
    }
    return std::nullopt;
}

} // namespace

void configureLibrary() {
    static std::once_flag once;
    // Refused (SQLITE_MISUSE) only once the library has started: it then keeps its count.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

void prepare(const std::string& path) {
    createPrivate(path);
    for (const char* suffix : {"", "-wal", "-shm"})
        restrict(path + suffix);
}

sqlite3* openReadOnly(const std::string& path, int busyTimeoutMs) {
    configureLibrary();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        throw IndexError::open(message, code);
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // A reader that happens to be the last connection leaves the log to its writer.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

bool isDamageMessage(const std::string& message) {
    for (const char* word : {"not a database", "malformed", "corrupt"})
        if (message.find(word) != std::string::npos) return true;
    return false;
}

bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Health check(const std::string& path) {
    sqlite3* db = nullptr;
    try {
        db = openReadOnly(path, 3000);
    } catch (const IndexError&) {
        return Health::unknown;
    }
    Health health = Health::unknown;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        std::string last;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            last = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        if (rc == SQLITE_DONE) health = last == "ok" ? Health::ok : Health::damaged;
    }
    if (health == Health::unknown &&
        (isDamageCode(sqlite3_extended_errcode(db)) || isDamageMessage(sqlite3_errmsg(db)))) {
        health = Health::damaged;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return health;
}

std::string openProblem(const std::string& path, const std::string& sqliteMessage) {
    const std::string folder = paths::parent(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return l10n::trf("The folder cannot be reached: %@.", {std::string(std::strerror(errno))});
    }
    if (!S_ISDIR(info.st_mode)) return l10n::tr("The data folder is not a folder.");
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        return l10n::trf("The folder cannot be written to: %@.", {std::string(std::strerror(errno))});
    }
    if (auto problem = fileProblem(path)) return *problem;
    for (const char* suffix : {"-wal", "-shm"}) {
        if (auto problem = fileProblem(path + suffix)) return *problem;
    }
    return sqliteMessage;
}

} // namespace tarvello::databasefile
