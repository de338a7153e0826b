#include "SettingsFile/SettingsPathTest.h"

#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "SettingsFile/SettingsFile.h"

namespace tarvello {

SettingsPathTest::SettingsPathTest(std::shared_ptr<const PathTest> base, std::shared_ptr<const ApplicationFolders> folders)
    : base_(std::move(base)), folders_(std::move(folders)) {}

SettingsPathTest SettingsPathTest::system() {
    return SettingsPathTest(std::make_shared<LinuxPathTest>(LinuxPathTest::fromEnvironment()),
                            std::make_shared<LinuxApplicationFolders>(LinuxApplicationFolders::fromEnvironment()));
}

bool SettingsPathTest::exists(std::string_view path) const {
    if (!path.empty() && ApplicationFolders::isPortableName(path)) {
        const auto folders = folders_->foldersFor(path);
        if (!folders) return false;
        for (const std::string& folder : *folders)
            if (base_->exists(folder)) return true;
        return false;
    }
    return base_->exists(path);
}

bool SettingsFile::pathExists(std::string_view path) { return SettingsPathTest::system().exists(path); }

} // namespace tarvello
