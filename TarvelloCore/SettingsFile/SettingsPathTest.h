#pragma once
// The path test of a settings import: as the platform's, except that the stored
// application-folder names ("/Applications", …) exist when a folder they stand for exists
// here. Without that, replacing the settings with an exported file would drop the default
// roots.

#include "Platform/ApplicationFolders.h"
#include "Platform/PathTest.h"

#include <memory>

namespace tarvello {

class SettingsPathTest final : public PathTest {
  public:
    SettingsPathTest(std::shared_ptr<const PathTest> base, std::shared_ptr<const ApplicationFolders> folders);
    // Over this system's path test and application folders.
    static SettingsPathTest system();

    bool exists(std::string_view path) const override;
    bool isProgram(std::string_view path) const override { return base_->isProgram(path); }
    bool isInApplicationFolder(std::string_view path) const override { return base_->isInApplicationFolder(path); }

  private:
    std::shared_ptr<const PathTest> base_;
    std::shared_ptr<const ApplicationFolders> folders_;
};

} // namespace tarvello
