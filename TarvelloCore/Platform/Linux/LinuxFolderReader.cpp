// Folder listing on Linux: getdents64 into one reused buffer, then fstatat on each
// name relative to the open folder without following links.

#include "Platform/FolderReader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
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

class LinuxFolderReader final : public FolderReader {
  public:
    LinuxFolderReader() : buffer_(bufferSize) {}
    ~LinuxFolderReader() override { close(); }

    bool open(const std::string& path, const std::optional<FileIdentity>& expected) override {
        close();
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (expected) flags |= O_NOFOLLOW;
        int fd;
        do {
            fd = ::openat(AT_FDCWD, path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        if (expected) {
            struct stat st;
            if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != expected->device ||
                static_cast<std::uint64_t>(st.st_ino) != expected->inode) {
                ::close(fd);
                return false;
            }
        }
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

    void close() override {
        if (fd_ >= 0) ::close(fd_);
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
    std::vector<char> buffer_;
    int fd_ = -1;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
};

} // namespace

std::unique_ptr<FolderReader> makeSystemFolderReader() {
    return std::make_unique<LinuxFolderReader>();
}

} // namespace tarvello
