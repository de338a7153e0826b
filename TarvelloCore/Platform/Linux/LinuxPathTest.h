#pragma once
// The path test on Linux: stat(2) and the XDG application folders.

#include "Platform/PathTest.h"

#include <string>
#include <vector>

namespace tarvello {

class LinuxPathTest final : public PathTest {
  public:
    LinuxPathTest(std::string home, std::vector<std::string> applicationFolders);
    // The user's home folder and every folder the desktop reads .desktop files from.
    static LinuxPathTest fromEnvironment();

    bool exists(std::string_view path) const override;
    bool isProgram(std::string_view path) const override;
    bool isInApplicationFolder(std::string_view path) const override;

  private:
    std::string expanded(std::string_view path) const;

    std::string home_;
    std::vector<std::string> applicationFolders_;
};

} // namespace tarvello
