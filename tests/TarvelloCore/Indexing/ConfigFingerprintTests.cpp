#include "Indexing/ConfigFingerprint.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using ConfigFingerprint::ContentSplit;

ScanConfig configWith(std::set<std::string> namesOnly, std::vector<std::string> content) {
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
    EXPECT_EQ(print(configWith({}, {"/b", "/a"})), print(configWith({}, {"/a", "/b"})));
}

TEST(ConfigFingerprint, ReadsTheSplitBackWhateverThePathsHold) {
    const ContentSplit split{{"/media/ann/a,b;c|d%e\nf"}, {"/home/ann", "/x"}};
    const std::string print = "/home/ann|split:n=;c=|A|v3|true|/x|split:" + ConfigFingerprint::encode(split);
    EXPECT_EQ(ConfigFingerprint::decode(print), split);
    EXPECT_EQ(ConfigFingerprint::decode("/home/ann|A|v3|true|"), std::nullopt);
    EXPECT_EQ(ConfigFingerprint::decode("x|split:n=%ZZ;c="), std::nullopt);
    EXPECT_EQ(ConfigFingerprint::decode("x|split:c=;n="), std::nullopt);
    EXPECT_EQ(ConfigFingerprint::decode("x|split:n=;c="), ContentSplit{});
}

TEST(ConfigFingerprint, NamesTheFoldersWhoseReadingChanged) {
    struct Case {
        const char* name;
        ContentSplit before;
        ContentSplit now;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {"nothing changed", {{"/media/d"}, {"/home"}}, {{"/media/d"}, {"/home"}}, {}},
        {"a folder on a drive chosen",
         {{"/media/d"}, {"/home"}},
         {{"/media/d"}, {"/home", "/media/d/Papers"}},
         {"/media/d/Papers"}},
        {"a chosen folder on a drive dropped",
         {{"/media/d"}, {"/media/d/Papers"}},
         {{"/media/d"}, {}},
         {"/media/d/Papers"}},
        {"a drive chosen as a folder", {{"/media/d"}, {"/home"}}, {{}, {"/home", "/media/d"}}, {"/media/d"}},
        {"a new drive: nothing indexed there yet reads differently",
         {{}, {"/home"}},
         {{"/media/d"}, {"/home"}},
         {"/media/d"}},
        {"a content root that stays readable", {{}, {"/home"}}, {{}, {"/home", "/srv"}}, {}},
        {"nested changes fold into the outer one",
         {{"/media/d"}, {"/media/d/a", "/media/d/a/b"}},
         {{"/media/d"}, {}},
         {"/media/d/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigFingerprint::changedContentFolders(c.before, c.now), c.changed);
    }
}

} // namespace
} // namespace tarvello
