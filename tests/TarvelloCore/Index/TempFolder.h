/*
 * Ties a scratch directory to an object's lifetime, so files a test leaves behind go away even
 * when an assertion returns early.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its contents.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace tarvello::testing {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern must be writable and is
        // stored only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace tarvello::testing
