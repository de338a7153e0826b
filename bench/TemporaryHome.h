#pragma once
// A home of its own for a benchmark program, as the tests have: HOME and the XDG
// folders point into a new temporary folder while it lives, so that nothing a
// benchmark runs (the user defaults, the data folder, a walk of the home folder)
// reads or writes the real user's files. Header only: each benchmark is a program
// of its own.

#include "TemporaryFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvello::bench {

class TemporaryHome {
  public:
    TemporaryHome() : folder_(temporaryFolder("tarvello-bench-home")) {
        const std::string home = folder_ + "/home";
        const std::string runtime = folder_ + "/runtime";
        std::filesystem::create_directories(home + "/.config");
        std::filesystem::create_directories(home + "/.local/share");
        std::filesystem::create_directories(home + "/.cache");
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string home() const { return folder_ + "/home"; }

  private:
    std::string folder_;
};

} // namespace tarvello::bench
