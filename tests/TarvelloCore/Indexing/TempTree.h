#pragma once
// A temporary folder for tests, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::testing {

class TempTree {
  public:
    TempTree() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvello-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Resolve links in the temporary folder's own path so that paths compare as written.
        root_ = std::filesystem::canonical(pattern).string();
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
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
