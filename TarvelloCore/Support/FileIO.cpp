#include "Support/FileIO.h"

#include "Support/FileIOTesting.h"
#include "Support/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::fileio {

namespace {

std::atomic<int> renameFailure{0};

std::string describe(std::string_view what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

int renameFile(const char* from, const char* to) {
    if (int error = renameFailure.load(); error != 0) {
        errno = error;
        return -1;
    }
    return ::rename(from, to);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "20240501T093000Z": a time that sorts by its text and is a valid part of a file name.
std::string compactUtc(Date date) {
    const double seconds = std::floor(date.secondsSince1970);
    const std::time_t whole = std::isfinite(seconds) ? static_cast<std::time_t>(seconds) : 0;
    std::tm parts{};
    char buffer[32] = "";
    if (::gmtime_r(&whole, &parts) == nullptr ||
        std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts) == 0)
        return "0";
    return buffer;
}

// Renames without ever replacing what is at `to`: EEXIST when something is there.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace flag: a hard link never replaces either. A
    // folder cannot be linked; it is renamed after a last look.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str());
    if (errno != EPERM && errno != EXDEV && errno != ENOSYS) return -1;
    if (exists(to)) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

} // namespace

namespace {

int openRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int openRegularFile(const std::string& path, bool followLink) {
    constexpr int reading = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int noFollow = followLink ? 0 : O_NOFOLLOW;
    struct stat seen {};
#ifdef O_PATH
    // A descriptor that opens nothing (whatever the path names) shows what it is; a regular
    // file is then opened through it, so nothing swapped in at the path meanwhile is.
    const int looked = openRetrying(path.c_str(), O_PATH | O_CLOEXEC | noFollow);
    if (looked < 0) return -1;
    if (::fstat(looked, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        const bool folder = S_ISDIR(seen.st_mode);
        ::close(looked);
        errno = folder ? EISDIR : EINVAL;
        return -1;
    }
    int fd = openRetrying(("/proc/self/fd/" + std::to_string(looked)).c_str(), reading);
    if (fd < 0 && errno == ENOENT) fd = openRetrying(path.c_str(), reading | noFollow); // no /proc
    const int error = errno;
    ::close(looked);
    errno = error;
#else
    const int looking = followLink ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen);
    if (looking != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
        errno = S_ISDIR(seen.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int fd = openRetrying(path.c_str(), reading | noFollow);
#endif
    if (fd < 0) return -1;
    // Still the file looked at, and a regular one (without /proc it was opened by its path).
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, seen)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<std::string> readFile(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string out;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

ReadFailure failureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {ReadFailure::Kind::missing, error};
    case EACCES:
    case EPERM:
        return {ReadFailure::Kind::notAllowed, error};
    case EISDIR:
        return {ReadFailure::Kind::folder, error};
    case EINVAL: // what openRegularFile says of a pipe, a socket or a device
    case ENXIO:
        return {ReadFailure::Kind::notRegularFile, error};
    default:
        return {ReadFailure::Kind::failed, error};
    }
}

} // namespace

std::variant<int, ReadFailure> openRegularFileOrWhy(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return failureOf(errno);
    return fd;
}

std::variant<std::string, ReadFailure> readRegularFile(const std::string& path, std::size_t maxBytes) {
    auto opened = openRegularFileOrWhy(path);
    if (const auto* failure = std::get_if<ReadFailure>(&opened)) return *failure;
    const int fd = std::get<int>(opened);
    constexpr std::size_t chunk = 65536;
    std::string data;
    std::size_t got = 0;
    int error = 0;
    while (got < maxBytes) {
        if (got == data.size()) data.resize(std::min(maxBytes, std::max(2 * got, chunk)));
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd); // an error when closing changes nothing
    if (error != 0) return failureOf(error);
    data.resize(got);
    return data;
}

std::optional<std::string> readRegularFileStart(const std::string& path, std::size_t maxBytes) {
    auto read = readRegularFile(path, maxBytes);
    if (auto* data = std::get_if<std::string>(&read)) return std::move(*data);
    return std::nullopt;
}

bool isReadableRegularFile(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<std::string> writeAtomically(const std::string& path, std::string_view data, mode_t mode) {
    return writeAtomicallyInPieces(
        path, [data](const PieceWriter& write) { return write(data); }, mode);
}

std::optional<std::string> writeAtomically(const std::string& path,
                                           const std::vector<std::string_view>& pieces, mode_t mode) {
    return writeAtomicallyInPieces(
        path,
        [&pieces](const PieceWriter& write) {
            for (std::string_view piece : pieces)
                if (!write(piece)) return false;
            return true;
        },
        mode);
}

std::optional<std::string> writeAtomicallyInPieces(const std::string& path,
                                                   const std::function<bool(const PieceWriter&)>& produce,
                                                   mode_t mode) {
    if (path.empty()) return std::string("cannot write a file without a path");
    std::string folder = paths::parent(path);
    std::string temporary = path + ".tmp-XXXXXX";
    // mkstemp creates the file with mode 0600; the requested mode is set before any data goes in.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return describe("cannot create a file beside", path, errno);
    auto fail = [&](std::string_view what) {
        int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return describe(what, path, error);
    };
    if (::fchmod(fd, mode) != 0) return fail("cannot set the permissions of");
    int writeError = 0;
    bool complete = false;
    try {
        complete = produce([&](std::string_view piece) {
            if (writeError == 0 && !writeAll(fd, piece)) writeError = errno != 0 ? errno : EIO;
            return writeError == 0;
        });
    } catch (...) {
        // No partial file is left behind, whatever stopped the data.
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (writeError != 0) {
        errno = writeError;
        return fail("cannot write");
    }
    if (!complete) {
        errno = ECANCELED;
        return fail("stopped writing");
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return describe("cannot write", path, error);
    }
    if (renameFile(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return describe("cannot replace", path, error);
    }
    syncFolder(folder);
    return std::nullopt;
}

namespace {

constexpr std::string_view temporaryMark = ".tmp-";
constexpr std::size_t temporaryLetters = 6; // the Xs of writeAtomically's pattern

// Whether `name` is `file` followed by writeAtomically's temporary mark and letters.
bool isTemporaryOf(std::string_view name, std::string_view file) {
    if (name.size() != file.size() + temporaryMark.size() + temporaryLetters) return false;
    if (!name.starts_with(file) || name.substr(file.size(), temporaryMark.size()) != temporaryMark)
        return false;
    const std::string_view letters = name.substr(file.size() + temporaryMark.size());
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

constexpr std::size_t timeLength = 16; // yyyyMMddTHHmmssZ, as compactUtc writes it

// Whether `text` ends with "-" and a time as compactUtc writes it.
bool endsWithTime(std::string_view text) {
    if (text.size() < 1 + timeLength || text[text.size() - timeLength - 1] != '-') return false;
    const std::string_view time = text.substr(text.size() - timeLength);
    for (std::size_t i = 0; i < timeLength; ++i) {
        const char c = time[i];
        const bool fits = i == 8 ? c == 'T' : i == 15 ? c == 'Z' : (c >= '0' && c <= '9');
        if (!fits) return false;
    }
    return true;
}

// Whether `name` is what copyAside leaves of a copy of `file` when cut short: the finished
// copy before it got its own name (file + suffix + "-" + time + ".partial"), or that copy's
// own temporary file.
bool isCopyCutShortOf(std::string_view name, std::string_view file) {
    constexpr std::string_view partialMark = ".partial";
    if (!name.starts_with(file)) return false;
    std::string_view rest = name.substr(file.size());
    const std::size_t temporaryLength = temporaryMark.size() + temporaryLetters;
    if (rest.size() > temporaryLength && isTemporaryOf(rest, rest.substr(0, rest.size() - temporaryLength)))
        rest.remove_suffix(temporaryLength);
    if (!rest.ends_with(partialMark)) return false;
    rest.remove_suffix(partialMark.size());
    // The suffix: a dot and at least one letter, then "-" and the time.
    return rest.size() >= 2 + 1 + timeLength && rest.front() == '.' && endsWithTime(rest);
}

// Whether `name` is a copy of `file` that setAside or copyAside made under `suffix`: file +
// suffix + "-" + time, with "-2", "-3", … after it when that name was taken.
bool isSetAsideOf(std::string_view name, std::string_view file, std::string_view suffix) {
    if (!name.starts_with(file) || name.substr(file.size()).substr(0, suffix.size()) != suffix) return false;
    std::string_view rest = name.substr(file.size() + suffix.size());
    if (endsWithTime(rest)) return rest.size() == 1 + timeLength;
    // A number from 2 on, without leading zeros.
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view number = rest.substr(dash + 1);
    if (number.empty() || number.size() > 5 || number.front() == '0' || number == "1") return false;
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    rest = rest.substr(0, dash);
    return rest.size() == 1 + timeLength && endsWithTime(rest);
}

// Removes the regular files of this user beside `path` whose names `matches` takes, looked at
// without following a link and without opening any of them. The paths removed.
std::vector<std::string>
removeBeside(const std::string& path,
             const std::function<bool(std::string_view name, std::string_view file)>& matches,
             const std::function<bool(const struct stat&)>& ours = nullptr) {
    std::vector<std::string> removed;
    const std::string file = paths::lastComponent(path);
    if (file.empty()) return removed;
    const std::string folder = paths::parent(path);
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return removed;
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!matches(name, file)) continue;
        // Looked at without following a link: only a plain file of ours goes.
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (ours && !ours(info))) continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            removed.push_back(paths::join(folder, std::string(name)));
    }
    ::closedir(listing);
    return removed;
}

} // namespace

std::vector<std::string> removeLeftoverTemporaries(const std::string& path) {
    return removeBeside(path, [](std::string_view name, std::string_view file) {
        return isTemporaryOf(name, file) || isCopyCutShortOf(name, file);
    });
}

std::vector<std::string> removeUnfinishedWrites(const std::string& path, mode_t mode) {
    return removeBeside(path, isTemporaryOf, [mode](const struct stat& info) {
        return (info.st_mode & 07777) == mode && info.st_nlink == 1;
    });
}

std::vector<std::string> removeSetAsideCopies(const std::string& path, std::string_view suffix) {
    if (suffix.empty()) return {};
    return removeBeside(path, [suffix](std::string_view name, std::string_view file) {
        return isSetAsideOf(name, file, suffix);
    });
}

std::optional<std::string> createFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return std::string("cannot create a folder without a path");
    if (isDirectory(path)) return std::nullopt;
    std::string parentFolder = paths::parent(path);
    if (!parentFolder.empty() && parentFolder != path && !isDirectory(parentFolder)) {
        if (std::optional<std::string> error = createFolders(parentFolder, 0700)) return error;
    }
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST && isDirectory(path)) return std::nullopt; // made by someone else meanwhile
        return describe("cannot create the folder", path, errno);
    }
    ::chmod(path.c_str(), mode); // the mode as asked, whatever the umask
    return std::nullopt;
}

std::optional<std::string> createPrivateFolder(const std::string& path) {
    if (std::optional<std::string> error = createFolders(path, 0700)) return error;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return describe("cannot examine the folder", path, errno);
    // Someone else's folder is left as it is: changing it is not ours to do.
    if (info.st_uid != ::geteuid() || (info.st_mode & 0077) == 0) return std::nullopt;
    if (::chmod(path.c_str(), info.st_mode & 07700) != 0)
        return describe("cannot make private the folder", path, errno);
    return std::nullopt;
}

namespace {

// Moves `from` to `base`, or to base + "-2", "-3", … while that is taken; the name it got.
std::optional<std::string> moveToFreeName(const std::string& from, const std::string& base) {
    std::string target = base;
    for (int attempt = 2; renameWithoutReplacing(from, target) != 0; ++attempt) {
        if (errno != EEXIST || attempt > 10000) return std::nullopt; // ENOENT: nothing there
        target = base + "-" + std::to_string(attempt);
    }
    return target;
}

} // namespace

std::variant<std::string, CopyFailure> copyAside(const std::string& path, Date now, std::string_view suffix) {
    const std::optional<std::string> contents =
        readRegularFileStart(path, std::numeric_limits<std::size_t>::max());
    if (!contents) return CopyFailure{"the file could not be read"};
    const std::string base = path + std::string(suffix) + "-" + compactUtc(now);
    const std::string partial = base + ".partial";
    if (std::optional<std::string> error = writeAtomically(partial, *contents, 0600))
        return CopyFailure{*error};
    if (std::optional<std::string> copy = moveToFreeName(partial, base)) return *copy;
    const std::string reason = std::strerror(errno);
    ::unlink(partial.c_str());
    return CopyFailure{reason};
}

std::optional<std::string> setAside(const std::string& path, Date now, std::string_view suffix) {
    const std::string base = path + std::string(suffix) + "-" + compactUtc(now);
    const std::optional<std::string> moved = moveToFreeName(path, base);
    if (!moved) return std::nullopt;
    const std::string& target = *moved;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
        ::chmod(target.c_str(), S_ISDIR(info.st_mode) ? 0700 : 0600);
    return target;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

namespace testing {

ScopedRenameFailure::ScopedRenameFailure(int error) : previous_(renameFailure.exchange(error)) {}
ScopedRenameFailure::~ScopedRenameFailure() {
    renameFailure.store(previous_);
}

} // namespace testing

} // namespace tarvello::fileio
