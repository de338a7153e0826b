#pragma once
// The path test of a settings import: as the platform's, except that the stored
// application-folder names ("/Applications", …) always exist. They are portable names, never
// folders of one computer: each system maps them to its own application folders, and one with
// no folder behind a name here simply finds nothing there. Without that, replacing the
// settings with an exported file would drop default roots.

#include "Platform/PathTest.h"

#include <memory>

namespace tarvello {

class SettingsPathTest final : public PathTest {
  public:
    explicit SettingsPathTest(std::shared_ptr<const PathTest> base);
    // Over this system's path test.
    static SettingsPathTest system();

    bool exists(std::string_view path) const override;
    bool isProgram(std::string_view path) const override { return base_->isProgram(path); }
    bool isInApplicationFolder(std::string_view path) const override { return base_->isInApplicationFolder(path); }

  private:
    std::shared_ptr<const PathTest> base_;
};

} // namespace tarvello
