/*
 * Checks the path helpers as plain text functions: the paths are literals and nothing on the disk
 * is read. The table tests name each row with SCOPED_TRACE, so a failure says which input broke.
 * The last test ties the folder predicates to a pair of string bounds, which must pick out the
 * same paths except for the folder written with a trailing slash.
 */
#include "Support/Paths.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(PathsTests, Standardize) {
    // A ".." at the root is dropped, while a relative path keeps one that has nothing left to
    // cancel: in "a/../../x" the first ".." takes away "a" and the second stays, giving "../x".
    const std::pair<std::string, std::string> cases[] = {
        {"/a/./b/../c/", "/a/c"}, {"/", "/"},         {"//a//b//", "/a/b"}, {"/..", "/"},
        {"/a/../..", "/"},        {"a/b/..", "a"},    {"a/..", "."},       {"../x", "../x"},
        {"a/../../x", "../x"},    {"./a", "a"},       {"", ""},            {"/a/.hidden/..", "/a"},
        {"/a/...", "/a/..."},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(paths::standardize(input), expected);
    }
}

TEST(PathsTests, ComponentsAndJoin) {
    EXPECT_EQ(paths::lastComponent("/a/b.txt"), "b.txt");
    EXPECT_EQ(paths::lastComponent("/"), "/");
    EXPECT_EQ(paths::lastComponent("name"), "name");
    EXPECT_EQ(paths::parent("/a/b.txt"), "/a");
    EXPECT_EQ(paths::parent("/a"), "/");
    EXPECT_EQ(paths::parent("/"), "/");
    EXPECT_EQ(paths::join("/a", "b"), "/a/b");
    EXPECT_EQ(paths::join("/", "b"), "/b");
    EXPECT_EQ(paths::join("/a/", "/b"), "/a/b");
}

TEST(PathsTests, ExtensionRules) {
    struct Case {
        std::string name;
        std::string extension;
        std::string withoutExtension;
    };
    // A dot splits off an extension only when it is neither the first nor the last character, so
    // ".config.json" splits at its second dot and ".bashrc" not at all.
    const Case cases[] = {
        {"report.final.PDF", "PDF", "report.final"},
        {".bashrc", "", ".bashrc"},
        {"name.", "", "name."},
        {".", "", "."},
        {"..", "", ".."},
        {"noext", "", "noext"},
        {".config.json", "json", ".config"},
        {"a.b", "b", "a"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"\xC3\x89T\xC3\x89.\xC3\x89", "\xC3\x89", "\xC3\x89T\xC3\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths::extension(c.name), c.extension);
        EXPECT_EQ(paths::deletingExtension(c.name), c.withoutExtension);
    }
    EXPECT_EQ(paths::lowercasedExtension("Photo.JPG"), "jpg");
    // Lowercasing has to reach beyond ASCII: the two UTF-8 bytes of É become those of é.
    EXPECT_EQ(paths::lowercasedExtension("x.\xC3\x89"), "\xC3\xA9");
}

TEST(PathsTests, HomeFolder) {
    EXPECT_EQ(paths::expandTilde("~", "/home/me"), "/home/me");
    EXPECT_EQ(paths::expandTilde("~/Documents", "/home/me"), "/home/me/Documents");
    EXPECT_EQ(paths::expandTilde("~other/x", "/home/me"), "~other/x");
    EXPECT_EQ(paths::expandTilde("/abs/~", "/home/me"), "/abs/~");
    EXPECT_EQ(paths::abbreviateHome("/home/me/Documents", "/home/me"), "~/Documents");
    EXPECT_EQ(paths::abbreviateHome("/home/me", "/home/me/"), "~");
    // The home must end at a component boundary: "/home/meadow" merely begins with the same
    // letters.
    EXPECT_EQ(paths::abbreviateHome("/home/meadow/x", "/home/me"), "/home/meadow/x");
    EXPECT_EQ(paths::abbreviateHome("/etc", "/"), "/etc");
}

TEST(PathsTests, UnderFolderRange) {
    const std::string folder = "/a/b";
    const std::string start = paths::rangeStart(folder);
    const std::string end = paths::rangeEnd(folder);
    EXPECT_EQ(start, "/a/b/");
    // "0" follows "/" directly in ASCII, so the half-open range holds exactly the strings that
    // begin with "/a/b/". "/a/b.txt" sorts before the start and "/a/bc" after the end.
    EXPECT_EQ(end, "/a/b0");
    struct Case {
        std::string path;
        bool strictlyUnder;
        bool sameOrUnder;
    };
    // "/a/b/" equals the start of the range and so lies inside it, though both predicates turn it
    // down; the range check below makes an exception for that row.
    const Case cases[] = {
        {"/a/b", false, true},   {"/a/b/c", true, true}, {"/a/b/c/d", true, true}, {"/a/bc", false, false},
        {"/a/b0", false, false}, {"/a/b.txt", false, false}, {"/a/b-x", false, false}, {"/a", false, false},
        {"/a/b/", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(paths::isStrictlyUnder(c.path, folder), c.strictlyUnder);
        EXPECT_EQ(paths::isSameOrUnder(c.path, folder), c.sameOrUnder);
        // The string range agrees with the predicate (as an SQL range query would).
        EXPECT_EQ(c.path >= start && c.path < end, c.strictlyUnder || c.path == "/a/b/");
    }
    // The root already ends in a slash, so no second one is added.
    EXPECT_EQ(paths::rangeStart("/"), "/");
    EXPECT_EQ(paths::rangeEnd("/"), "0");
    EXPECT_TRUE(paths::isStrictlyUnder("/x", "/"));
    EXPECT_FALSE(paths::isStrictlyUnder("/", "/"));
    EXPECT_TRUE(paths::isSameOrUnder("/", "/"));
}

} // namespace
} // namespace tarvello
