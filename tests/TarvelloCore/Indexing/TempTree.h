#pragma once
// A temporary folder for tests, removed with everything in it at the end.

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvello::testing {

// Removes everything inside the folder open as `fd` (and closes it), one name at a time
// relative to its folder, so a tree deeper than PATH_MAX goes too.
inline void removeContents(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        removeContents(child);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// Makes `levels` nested folders, each named `nameLength` times the letter for its level,
// under `folder`, and an empty file `fileName` in the deepest; every step relative to the
// one above, so the whole may be far deeper than PATH_MAX. Returns the folders' paths.
inline std::vector<std::string> deepChain(const std::string& folder, int levels, std::size_t nameLength,
                                          const std::string& fileName) {
    std::vector<std::string> paths;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + folder);
    std::string path = folder;
    for (int level = 0; level < levels; ++level) {
        const std::string name(nameLength, static_cast<char>('a' + level % 26));
        const int child = ::mkdirat(fd, name.c_str(), 0755) == 0
                              ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        ::close(fd);
        if (child < 0) throw std::runtime_error("cannot make a deep folder");
        fd = child;
        path += "/" + name;
        paths.push_back(path);
    }
    const int file = ::openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) throw std::runtime_error("cannot make a deep file");
    ::close(file);
    return paths;
}

class TempTree {
  public:
    // Under $TMPDIR (or /tmp), or under `base` when one is given.
    explicit TempTree(const std::string& base = {}) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string under = !base.empty() ? base : std::string(tmp && *tmp ? tmp : "/tmp");
        std::string pattern = under + "/tarvello-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Resolve links in the temporary folder's own path so that paths compare as written.
        root_ = std::filesystem::canonical(pattern).string();
    }
    ~TempTree() {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) removeContents(fd);
        ::rmdir(root_.c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    // Creates a file with its parent folders.
    std::string file(std::string_view relative, std::string_view content = "") const {
        std::string p = path(relative);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return p;
    }
    std::string folder(std::string_view relative) const {
        std::string p = path(relative);
        std::filesystem::create_directories(p);
        return p;
    }
    std::string link(std::string_view relative, const std::string& target) const {
        std::string p = path(relative);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::filesystem::create_symlink(target, p);
        return p;
    }

  private:
    std::string root_;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tarvello::testing
