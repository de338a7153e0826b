// Folder listing on Linux: getdents64 into one reused buffer, then fstatat on each
// name relative to the open folder without following links.
//
// A folder below the root is opened relative to its parent's descriptor, never by its
// whole path, so a tree deeper than PATH_MAX is walked to its end. For that the reader
// keeps the descriptors of the folders on the way from the root to the one open last
// (a walk opens a folder's subfolders after listing it), and lets go of those a new
// folder does not lie under.

#include "Platform/FolderReader.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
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

class LinuxFolderReader final : public FolderReader {
  public:
    LinuxFolderReader() : buffer_(bufferSize) {}
    ~LinuxFolderReader() override { release(0); }

    bool open(const std::string& path, const std::optional<FileIdentity>& expected) override {
        close();
        int fd = expected ? openBelowHeld(path) : -1;
        if (fd == -2) {
            // Under no held folder (a first call, or a caller that is not walking).
            release(0);
            fd = openFolderAt(AT_FDCWD, path.c_str(), !expected);
        } else if (!expected) {
            release(0);
            fd = openFolderAt(AT_FDCWD, path.c_str(), true);
        }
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

    Next next(FolderItem& item) override {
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

            struct stat st;
            if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue; // removed while we listed
                return Next::failed;
            }
            item.name = std::string_view(name);
            item.isDirectory = S_ISDIR(st.st_mode);
            item.isSymlink = S_ISLNK(st.st_mode);
            item.modified = Date(static_cast<double>(st.st_mtim.tv_sec) +
                                 static_cast<double>(st.st_mtim.tv_nsec) / 1'000'000'000.0);
            item.size = item.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
            item.identity =
                FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
            return Next::item;
        }
    }

    // Ends the listing; the folder's descriptor stays held for opening its subfolders.
    void close() override {
        fd_ = -1;
        filled_ = 0;
        offset_ = 0;
    }

    std::optional<FileIdentity> identity(const std::string& path) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }

  private:
    struct Held {
        std::string path;
        int fd = -1;
    };

    // Opens `path` from the deepest held folder it lies under, one name at a time and
    // never through a link, holding each folder passed on the way. -2 when it lies under
    // no held folder; -1 when a step fails.
    int openBelowHeld(const std::string& path) {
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

    void hold(const std::string& path, int fd) {
        if (held_.size() >= mostHeld) {
            ::close(held_[1].fd);
            held_.erase(held_.begin() + 1);
        }
        held_.push_back({path, fd});
    }

    // Closes the held folders from position `first` on.
    void release(std::size_t first) {
        for (std::size_t i = first; i < held_.size(); ++i)
            ::close(held_[i].fd);
        held_.resize(std::min(first, held_.size()));
        fd_ = -1;
    }

    std::vector<char> buffer_;
    std::vector<Held> held_; // from the root down, each under the one before
    int fd_ = -1;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
};

} // namespace

std::unique_ptr<FolderReader> makeSystemFolderReader() {
    return std::make_unique<LinuxFolderReader>();
}

} // namespace tarvello
