/*
 * Checks a stream that reads a file up to a byte limit and reports when the file holds more. Each
 * test gets its own temporary folder, removed afterwards, with `path` naming a file in it that
 * does not exist yet. What must not open is tried too: a missing file, a folder and a named pipe.
 */
#include "Support/RegularFileStream.h"

#include "TarvelloCore/Support/PipeInPlace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvello {
namespace {

class RegularFileStreamTests : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so it needs a string it can change, and
        // `folder` is set only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-stream-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/file";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::string all(RegularFileStream& stream) {
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

    std::string folder;
    std::string path;
};

TEST_F(RegularFileStreamTests, ReadsUpToTheLimitAndSaysWhenTheFileIsLarger) {
    const std::string data(200'000, 'x'); // more than one buffer
    // The temporary stream closes at the end of this statement, so the data is in the file before
    // it is read.
    std::ofstream(path, std::ios::binary) << data;
    struct Case {
        std::size_t limit;
        bool incomplete;
    };
    // A limit equal to the size still counts as complete; one byte less does not.
    for (const Case& c : {Case{data.size(), false}, Case{data.size() + 1, false}, Case{data.size() - 1, true},
                          Case{0, true}}) {
        RegularFileStream stream(path, c.limit);
        ASSERT_TRUE(stream.opened()) << c.limit;
        const std::string read = all(stream);
        EXPECT_EQ(stream.incomplete(), c.incomplete) << c.limit;
        if (!c.incomplete) {
            EXPECT_EQ(read, data) << c.limit;
        }
        EXPECT_LE(read.size(), c.limit) << c.limit;
    }
}

TEST_F(RegularFileStreamTests, OpensOnlyARegularFileAndNeverWaitsOnAPipe) {
    EXPECT_FALSE(RegularFileStream(path, 10).opened()); // missing
    EXPECT_FALSE(RegularFileStream(folder, 10).opened());
    testing::makePipe(path);
    // Starts as true, so the last check passes only if the work ran and set it to false.
    bool opened = true;
    EXPECT_TRUE(testing::finishesWithin([&] { opened = RegularFileStream(path, 10).opened(); }, path));
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace tarvello
