/*
 * Checks the text built from a set of watched roots and their volumes, once with volumes fixed by
 * the test and once with those the system reports.
 */
#include "Platform/FileWatcher.h"

#include "Platform/VolumeIdentifiers.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvello {
namespace {

// Answers from `ids`; a path without an entry has no volume, which the fingerprint writes as "?".
class FixedVolumes final : public VolumeIdentifiers {
  public:
    std::map<std::string, std::string> ids;
    std::optional<std::string> identifier(const std::string& path) const override {
        auto it = ids.find(path);
        if (it == ids.end()) return std::nullopt;
        return it->second;
    }
};

TEST(FileWatcherFingerprint, OneSortedLinePerRootWithItsVolume) {
    FixedVolumes volumes;
    volumes.ids = {{"/home/ann", "0f3c-11aa"}, {"/media/ann/Disk", "8:17"}};
    const std::string expected = "/home/ann|0f3c-11aa\n/media/ann/Disk|8:17\n/media/ann/Gone|?";
    EXPECT_EQ(FileWatcher::fingerprint({"/media/ann/Gone", "/media/ann/Disk", "/home/ann"}, volumes),
              expected);
    // The same roots in another order must give the same text.
    EXPECT_EQ(FileWatcher::fingerprint({"/home/ann", "/media/ann/Gone", "/media/ann/Disk"}, volumes),
              expected);
    EXPECT_EQ(FileWatcher::fingerprint({}, volumes), "");
}

TEST(FileWatcherFingerprint, TheSystemNamesTheVolumeOfAnExistingFolder) {
    const std::string print = FileWatcher::fingerprint({"/", "/no/such/folder/anywhere"});
    EXPECT_EQ(print.rfind("/|", 0), 0u);
    // `find` gives the first "|?": were "/" without a volume, it would be at position 1, not at
    // the end.
    EXPECT_EQ(print.find("|?"), print.size() - 2); // only the missing folder lacks a volume
}

} // namespace
} // namespace tarvello
