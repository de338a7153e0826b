/*
 * Answers path questions for a settings import by letting portable application-folder names pass
 * and handing other paths to a wrapped platform test.
 */
#include "SettingsFile/SettingsPathTest.h"

#include "Platform/ApplicationFolders.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "SettingsFile/SettingsFile.h"

namespace tarvello {

SettingsPathTest::SettingsPathTest(std::shared_ptr<const PathTest> base) : base_(std::move(base)) {}

SettingsPathTest SettingsPathTest::system() {
    return SettingsPathTest(std::make_shared<LinuxPathTest>(LinuxPathTest::fromEnvironment()));
}

bool SettingsPathTest::exists(std::string_view path) const {
    // The empty path skips the name check, so the base test alone decides it.
    if (!path.empty() && ApplicationFolders::isPortableName(path)) return true;
    return base_->exists(path);
}

bool SettingsFile::pathExists(std::string_view path) { return SettingsPathTest::system().exists(path); }

} // namespace tarvello
