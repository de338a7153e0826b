#include "Support/FileIdentity.h"

#include "Support/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>

namespace tarvello::fileidentity {

namespace {

// A descriptor of a folder, only to look at it and walk from it; closed when it goes.
class Folder {
  public:
    explicit Folder(int fd) : fd_(fd) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    std::optional<Identity> identity() const {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
        return Identity{info.st_dev, info.st_ino};
    }

  private:
    int fd_;
};

int openFolder(int at, const char* path) {
    return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::optional<Identity> ofFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return Folder(openFolder(AT_FDCWD, path.c_str())).identity();
}

std::vector<Identity> ofFolderAndBelow(const std::string& path, std::size_t limit) {
    std::vector<Identity> found;
    if (path.empty() || limit == 0) return found;
    const Folder top(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd() < 0) return found;
    // Folders still to be listed, by their names below the top; a folder met twice (a bind
    // mount of one of its parents below it) is listed once, so the walk ends.
    std::set<Identity> seen;
    std::vector<std::string> waiting = {"."};
    while (!waiting.empty() && found.size() < limit) {
        const std::string name = std::move(waiting.back());
        waiting.pop_back();
        const int fd = ::openat(top.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* listing = ::fdopendir(fd);
        struct stat info {};
        if (!listing || ::fstat(fd, &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) {
            if (listing)
                ::closedir(listing);
            else
                ::close(fd);
            continue;
        }
        found.push_back({info.st_dev, info.st_ino});
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view child = entry->d_name;
            if (child == "." || child == "..") continue;
            if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
                waiting.push_back(name + "/" + std::string(child));
        }
        ::closedir(listing);
    }
    return found;
}

std::optional<std::string> fileKey(const std::string& path) {
    const std::string name = paths::lastComponent(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::optional<Identity> folder = ofFolder(paths::parent(path));
    if (!folder) return std::nullopt;
    return std::to_string(folder->device) + ":" + std::to_string(folder->inode) + "/" + name;
}

std::optional<std::size_t> within(const std::string& path, const std::vector<Identity>& folders) {
    if (folders.empty() || path.empty()) return std::nullopt;
    auto folder = std::make_unique<Folder>(openFolder(AT_FDCWD, path.c_str()));
    // A chain of parents is never longer than this (PATH_MAX / 2): a loop cannot hold the walk.
    for (int depth = 0; depth < 2048; ++depth) {
        const std::optional<Identity> here = folder->identity();
        if (!here) return std::nullopt;
        const auto found = std::find(folders.begin(), folders.end(), *here);
        if (found != folders.end()) return static_cast<std::size_t>(found - folders.begin());
        auto parent = std::make_unique<Folder>(openFolder(folder->fd(), ".."));
        if (parent->identity() == here) return std::nullopt; // the root
        folder = std::move(parent);
    }
    return std::nullopt;
}

} // namespace tarvello::fileidentity
