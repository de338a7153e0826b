#pragma once
// The settings store application folders under portable names ("/Applications",
// "/System/Applications", "~/Applications"), so that a settings file reads the same on
// every system. This interface maps those names to the folders that hold this system's
// applications; every other root is a real folder and passes through unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class ApplicationFolders {
  public:
    virtual ~ApplicationFolders() = default;

    // The folders that stand for a portable application-folder name, in search order;
    // nullopt when `root` is not one of those names.
    virtual std::optional<std::vector<std::string>> foldersFor(std::string_view root) const = 0;

    // True for "/Applications", "/System/Applications" and "~/Applications" (a trailing
    // slash allowed).
    static bool isPortableName(std::string_view root);

    // The roots with each portable name replaced by its folders, in order; a folder that
    // appears more than once is kept where it first appears.
    std::vector<std::string> resolveRoots(const std::vector<std::string>& roots) const;
};

} // namespace tarvello
