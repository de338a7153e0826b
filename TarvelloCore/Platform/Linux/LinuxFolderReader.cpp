#include "Platform/Linux/LinuxFolderReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

// The record getdents64 fills in; the kernel headers do not export it to user space.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

constexpr std::size_t bufferSize = 262144;

// Descriptors held at once on the way down; beyond it the oldest below the root are let go
// (a folder under one of them is then reached from the nearest one still held).
constexpr std::size_t mostHeld = 64;

// The part of `path` below `folder` ("b/c" for "/a" and "/a/b/c"); nothing when `path`
// does not lie strictly under it.
std::optional<std::string_view> below(std::string_view folder, std::string_view path) {
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
        return std::nullopt;
    std::string_view rest = path.substr(folder.size());
    if (folder.back() != '/') {
        if (rest.front() != '/') return std::nullopt;
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    return rest;
}

int openFolderAt(int parent, const char* name, bool followLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::openat(parent, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A path that is too long for one call: opened from the root a piece of less than
// PATH_MAX at a time, each piece resolved as the whole path would be.
int openLongPath(const std::string& path, bool followLink) {
    std::string_view rest(path);
    int at = AT_FDCWD;
    if (!rest.empty() && rest.front() == '/') {
        at = openFolderAt(AT_FDCWD, "/", true);
        if (at < 0) return -1;
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
    }
    for (;;) {
        std::size_t cut = rest.size();
        if (cut >= PATH_MAX) {
            cut = rest.rfind('/', PATH_MAX - 1);
            if (cut == std::string_view::npos || cut == 0) {
                if (at != AT_FDCWD) ::close(at);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const bool last = cut == rest.size();
        const int fd = openFolderAt(at, std::string(rest.substr(0, cut)).c_str(), last ? followLink : true);
        if (at != AT_FDCWD) ::close(at);
        if (fd < 0 || last) return fd;
        at = fd;
        rest.remove_prefix(cut + 1);
    }
}

int openPath(const std::string& path, bool followLink) {
    const int fd = openFolderAt(AT_FDCWD, path.c_str(), followLink);
    if (fd < 0 && errno == ENAMETOOLONG) return openLongPath(path, followLink);
    return fd;
}

// The facts an entry needs, as statx or lstat report them.
void fill(FolderItem& item, unsigned mode, std::int64_t seconds, std::int64_t nanoseconds, std::int64_t size,
          std::uint64_t device, std::uint64_t inode) {
    item.isDirectory = S_ISDIR(mode);
    item.isSymlink = S_ISLNK(mode);
    item.isSpecial = !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
    item.modified = Date(static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1'000'000'000.0);
    item.size = item.isDirectory ? 0 : size;
    item.identity = FileIdentity{device, inode};
}

} // namespace

// Asks only for what an entry needs: its type, modification time, size and inode (the
// device always comes). A file system that cannot give all of them is asked as `lstat` asks.
bool LinuxFolderReader::examine(const char* name, FolderItem& item) {
    constexpr unsigned needed = STATX_TYPE | STATX_MTIME | STATX_SIZE | STATX_INO;
    struct statx facts;
    const int asked = ::statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, needed, &facts);
    if (asked == 0 && (facts.stx_mask & needed) == needed) {
        fill(item, facts.stx_mode, facts.stx_mtime.tv_sec, facts.stx_mtime.tv_nsec,
             static_cast<std::int64_t>(facts.stx_size), makedev(facts.stx_dev_major, facts.stx_dev_minor),
             facts.stx_ino);
        return true;
    }
    if (asked != 0 && errno != ENOSYS) return false;
    struct stat st;
    if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    fill(item, st.st_mode, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<std::int64_t>(st.st_size),
         static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    return true;
}

LinuxFolderReader::LinuxFolderReader() : buffer_(bufferSize) {}

LinuxFolderReader::~LinuxFolderReader() {
    release(0);
}

bool LinuxFolderReader::open(const std::string& path, const std::optional<FileIdentity>& expected) {
    close();
    int fd = -2;
    if (expected) fd = openBelowHeld(path);
    if (fd == -2) {
        // A root, or a folder under no held one (a first call, or a caller that is not walking).
        release(0);
        fd = openPath(path, !expected);
    }
    return begin(path, fd, expected);
}

bool LinuxFolderReader::openRefusingLink(const std::string& path) {
    close();
    int fd = openBelowHeld(path);
    if (fd == -2) {
        release(0);
        fd = openPath(path, false);
    }
    return begin(path, fd, std::nullopt);
}

bool LinuxFolderReader::begin(const std::string& path, int fd, const std::optional<FileIdentity>& expected) {
    if (fd < 0) return false;
    if (expected) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != expected->device ||
            static_cast<std::uint64_t>(st.st_ino) != expected->inode) {
            ::close(fd);
            return false;
        }
    }
    hold(path, fd);
    fd_ = fd;
    filled_ = 0;
    offset_ = 0;
    return true;
}

FolderReader::Next LinuxFolderReader::next(FolderItem& item) {
    if (fd_ < 0) return Next::failed;
    for (;;) {
        if (offset_ >= filled_) {
            long n;
            do {
                n = ::syscall(SYS_getdents64, fd_, buffer_.data(), buffer_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return Next::failed;
            if (n == 0) return Next::end;
            filled_ = static_cast<std::size_t>(n);
            offset_ = 0;
        }
        auto* record = reinterpret_cast<const LinuxDirent64*>(buffer_.data() + offset_);
        if (record->d_reclen == 0) return Next::failed;
        offset_ += record->d_reclen;
        const char* name = record->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;

        if (!examine(name, item)) {
            if (errno == ENOENT) continue; // removed while we listed
            return Next::failed;
        }
        item.name = std::string_view(name);
        return Next::item;
    }
}

void LinuxFolderReader::close() {
    fd_ = -1;
    filled_ = 0;
    offset_ = 0;
}

void LinuxFolderReader::finish() {
    release(0);
}

std::optional<FileIdentity> LinuxFolderReader::identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens `path` from the deepest held folder it lies under, one name at a time and never
// through a link, holding each folder passed on the way. -2 when it lies under no held
// folder; -1 when a step fails.
int LinuxFolderReader::openBelowHeld(const std::string& path) {
    std::optional<std::string_view> rest;
    while (!held_.empty() && !(rest = below(held_.back().path, path)))
        release(held_.size() - 1);
    if (held_.empty()) return -2;
    std::string reached = held_.back().path;
    int parent = held_.back().fd;
    for (;;) {
        const std::size_t slash = rest->find('/');
        const std::string name(rest->substr(0, slash));
        const int fd = openFolderAt(parent, name.c_str(), false);
        if (fd < 0 || slash == std::string_view::npos) return fd;
        // A folder on the way (the caller skipped it): held like the others.
        if (reached.back() != '/') reached.push_back('/');
        reached.append(name);
        hold(reached, fd);
        parent = fd;
        rest->remove_prefix(slash + 1);
    }
}

void LinuxFolderReader::hold(const std::string& path, int fd) {
    if (held_.size() >= mostHeld) {
        ::close(held_[1].fd);
        held_.erase(held_.begin() + 1);
    }
    held_.push_back({path, fd});
}

// Closes the held folders from position `first` on.
void LinuxFolderReader::release(std::size_t first) {
    for (std::size_t i = first; i < held_.size(); ++i)
        ::close(held_[i].fd);
    held_.resize(std::min(first, held_.size()));
    fd_ = -1;
}

std::unique_ptr<FolderReader> makeSystemFolderReader() {
    return std::make_unique<LinuxFolderReader>();
}

} // namespace tarvello
