/*
 * Pins the exact text a configuration's fingerprint consists of, and which changes to the
 * configuration alter it.
 */
#include "Indexing/ConfigFingerprint.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using ConfigFingerprint::ContentSplit;

ScanConfig configWith(std::set<std::string> namesOnly, std::vector<std::string> content) {
    // The scan roots are the same in each configuration built here, so differing fingerprints come
    // from the split alone.
    ScanConfig config({"/home/ann", "/media/ann/Disk"});
    config.namesOnlyRoots = std::move(namesOnly);
    config.contentRoots = std::move(content);
    return config;
}

TEST(ConfigFingerprint, HoldsEveryPartInOrder) {
    ScanConfig config = configWith({"/media/ann/Disk"}, {"/home/ann", "/media/ann/Disk/Papers"});
    EXPECT_EQ(ConfigFingerprint::make("/home/ann|A\n/media/ann/Disk|B", 3, true, {"~/tmp", "/srv/x"}, config),
              "/home/ann|A\n/media/ann/Disk|B|v3|true|~/tmp,/srv/x|split:n=/media/ann/Disk;c=/home/ann,"
              "/media/ann/Disk/Papers");
    // Empty parts keep their bars and labels, so each part stays in its place.
    EXPECT_EQ(ConfigFingerprint::make("", 3, false, {}, ScanConfig()), "|v3|false||split:n=;c=");
}

TEST(ConfigFingerprint, ChangesWithTheContentSplitButNotWithItsOrder) {
    const std::string volumes = "/home/ann|A";
    auto print = [&](const ScanConfig& config) {
        return ConfigFingerprint::make(volumes, 3, true, {}, config);
    };
    const std::string base = print(configWith({"/media/ann/Disk"}, {"/home/ann"}));
    EXPECT_EQ(base, print(configWith({"/media/ann/Disk"}, {"/home/ann"})));
    EXPECT_NE(base, print(configWith({"/media/ann/Disk"}, {"/home/ann", "/media/ann/Disk/Papers"})));
    EXPECT_NE(base, print(configWith({}, {"/home/ann"})));
    // Content roots arrive as a list, yet /b,/a and /a,/b must give one fingerprint, or mere
    // reordering would look like a new configuration.
    EXPECT_EQ(print(configWith({}, {"/b", "/a"})), print(configWith({}, {"/a", "/b"})));
}

} // namespace
} // namespace tarvello
