/*
 * Builds small archives in memory, writes them to a temporary tree and checks what ZipArchive
 * makes of them. Broken archives start from a valid layout whose reported offsets tell the tests
 * which bytes to patch. Two levels of trouble are kept apart: a bad end record or directory makes
 * opening return a Failure, while a bad entry makes only its own data call return nullopt. Further
 * tests cover the size limits, name decoding and little-endian fields.
 */
#include "Indexing/ZipArchive.h"

#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Indexing/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace tarvello {
namespace {

using testing::TempTree;
using testing::ZipItem;
using Failure = ZipArchive::Failure;

} // namespace

// Readable failures in test output.
void PrintTo(const ZipArchive::Failure& f, std::ostream* os) {
    // The kind's integer value is the index, so the names must keep the order of the enumerators,
    // and a new kind needs a name here or the lookup runs past the array. The function stands
    // outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of the
    // printed type.
    const char* kinds[] = {"unsupported", "notZip", "tooBig", "tooManyEntries"};
    *os << kinds[static_cast<int>(f.kind)] << (f.detail.empty() ? "" : "(" + f.detail + ")");
}

namespace {

std::variant<ZipArchive, Failure> openBytes(const TempTree& tree, const std::string& bytes,
                                            const ZipArchive::Limits& limits = ZipArchive::Limits()) {
    // Each call gets its own file name, so a test can open several archives in one tree without
    // overwriting an earlier one.
    static int counter = 0;
    auto path = tree.file("archive" + std::to_string(++counter) + ".zip", bytes);
    return ZipArchive::open(path, limits);
}

// An archive that opened gives nullopt, which equals no Failure, so comparing the result with an
// expected failure also catches an unexpected success.
std::optional<Failure> failureOf(const ZipArchive::OpenResult& r) {
    if (auto* f = std::get_if<Failure>(&r)) return *f;
    return std::nullopt;
}

// A text long and varied enough to need several deflate blocks and output buffers.
std::string longText(std::size_t bytes) {
    std::string s;
    std::uint32_t x = 12345;
    // The generator starts from a fixed seed and its unsigned arithmetic wraps, so the text is the
    // same in every run. The changing numbers keep it from compressing down to almost nothing.
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += "word" + std::to_string(x % 9973) + ((x >> 8) % 7 == 0 ? "\n" : " ");
    }
    // The last word usually overshoots, so the text is cut to exactly the requested size.
    s.resize(bytes);
    return s;
}

TEST(ZipArchiveTests, ReadsStoredAndDeflatedEntries) {
    TempTree tree;
    std::string big = longText(700'000);
    auto opened = openBytes(tree, testing::makeZip({{"stored.txt", "0123456789", false},
                                                    {"word/document.xml", "<w:t>Hello</w:t>", true},
                                                    {"big.txt", big, true},
                                                    {"dir/", "", false},
                                                    {"empty.txt", "", true}}));
    // The streamed part is evaluated only when the assertion fails, which is the only time
    // failureOf holds a value to dereference.
    ASSERT_TRUE(std::holds_alternative<ZipArchive>(opened)) << static_cast<int>(failureOf(opened)->kind);
    auto& zip = std::get<ZipArchive>(opened);
    // Sorted so that the test does not depend on the order in which names are returned. The folder
    // entry "dir/" is listed like the others.
    auto names = zip.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"big.txt", "dir/", "empty.txt", "stored.txt", "word/document.xml"}));
    EXPECT_TRUE(zip.contains("stored.txt"));
    EXPECT_FALSE(zip.contains("STORED.TXT"));

    EXPECT_EQ(zip.data("stored.txt", 100), "0123456789");
    // The second argument caps the bytes returned: a cap of 4 on ten bytes gives "0123", not a
    // failure. The same holds below for deflated data cut at 100,001 bytes.
    EXPECT_EQ(zip.data("stored.txt", 4), "0123");
    EXPECT_EQ(zip.data("word/document.xml", 3'000'000), "<w:t>Hello</w:t>");
    EXPECT_EQ(zip.data("big.txt", 3'000'000), big);
    EXPECT_EQ(zip.data("big.txt", 100'001), big.substr(0, 100'001));
    // A cap of zero and an empty entry both give an empty string; only the missing name gives
    // nullopt.
    EXPECT_EQ(zip.data("big.txt", 0), "");
    EXPECT_EQ(zip.data("empty.txt", 10), "");
    EXPECT_EQ(zip.data("missing.txt", 10), std::nullopt);
}

TEST(ZipArchiveTests, DataDescriptorEntriesUseTheDirectorySizes) {
    TempTree tree;
    std::string text = longText(80'000);
    // With a data descriptor the sizes follow the data, so the local header cannot be relied on
    // for them and the central directory has to supply them. The second entry shows that a stored
    // item works the same way.
    ZipItem item{"content.xml", text, true, true};
    ZipItem second{"after.txt", "after", false, true};
    auto opened = openBytes(tree, testing::makeZip({item, second}));
    auto& zip = std::get<ZipArchive>(opened);
    EXPECT_EQ(zip.data("content.xml", 1'000'000), text);
    EXPECT_EQ(zip.data("after.txt", 100), "after");
}

TEST(ZipArchiveTests, EntriesThatCannotBeReadGiveNothingAndLeaveTheRestUsable) {
    TempTree tree;
    ZipItem encrypted{"secret.txt", "hidden", false};
    // Bit 0 of the flags marks an entry as encrypted.
    encrypted.flags = 1;
    ZipItem bzip{"bz.txt", "data", false};
    // Method 12 is bzip2; the entries read successfully in these tests are stored or deflated.
    bzip.method = 12;
    auto layout = testing::makeZipLayout(
        {encrypted, bzip, {"ok.txt", "fine", true}, {"dup", "first", false}, {"dup", "second", false}});
    auto opened = openBytes(tree, layout.bytes);
    auto& zip = std::get<ZipArchive>(opened);
    EXPECT_EQ(zip.data("secret.txt", 100), std::nullopt);
    EXPECT_EQ(zip.data("bz.txt", 100), std::nullopt);
    EXPECT_EQ(zip.data("ok.txt", 100), "fine");
    EXPECT_EQ(zip.data("dup", 100), "first"); // the first of two equal names is served
    // Five items share four distinct names. The two unreadable entries are still listed, so a
    // listed name does not promise readable data.
    EXPECT_EQ(zip.names().size(), 4u);
}

TEST(ZipArchiveTests, DamagedEntries) {
    TempTree tree;
    std::string text = longText(50'000);
    auto layout =
        testing::makeZipLayout({{"a.txt", text, true}, {"b.txt", text, true}, {"c.txt", "stored", false}});
    // A reference, so the patches below change the bytes that are later opened. Offset 20 of a
    // central directory header holds the compressed size.
    auto& b = layout.bytes;
    // a.txt: its stated compressed size runs past the end of the file.
    testing::patchU32(b, layout.centralOffsets[0] + 20, 0x7FFFFFF0u);
    // b.txt: the deflate stream is cut short, without its end-of-stream mark.
    auto bSize = testing::rawDeflate(text).size();
    // Halving the stated size makes the reader run out of input in mid-stream. It is expected to
    // return what it had unpacked by then, a non-empty true prefix of the text.
    testing::patchU32(b, layout.centralOffsets[1] + 20, static_cast<std::uint32_t>(bSize / 2));
    // c.txt: the local header's signature is broken.
    b[layout.localOffsets[2]] = 'X';
    auto opened = openBytes(tree, b);
    auto& zip = std::get<ZipArchive>(opened);
    EXPECT_EQ(zip.data("a.txt", 1'000'000), std::nullopt);
    auto partial = zip.data("b.txt", 1'000'000);
    ASSERT_TRUE(partial.has_value());
    EXPECT_GT(partial->size(), 0u);
    EXPECT_LT(partial->size(), text.size());
    EXPECT_EQ(*partial, text.substr(0, partial->size()));
    EXPECT_EQ(zip.data("c.txt", 100), std::nullopt);

    // Garbage where deflated data should be.
    auto garbage = testing::makeZipLayout({{"g.txt", "some text to compress", true}});
    // A local header has 30 fixed bytes and "g.txt" adds 5, so this is the first byte of deflated
    // data.
    auto at = garbage.localOffsets[0] + 30 + 5;
    // The lowest three bits of 0xFF announce a final block of the reserved type 3, so inflating
    // fails before any output. That gives nullopt, unlike the shortened stream above, which gives
    // partial text.
    garbage.bytes[at] = static_cast<char>(0xFF);
    garbage.bytes[at + 1] = static_cast<char>(0xFF);
    auto g = openBytes(tree, garbage.bytes);
    EXPECT_EQ(std::get<ZipArchive>(g).data("g.txt", 100), std::nullopt);
}

TEST(ZipArchiveTests, SizesAroundTheEndRecord) {
    TempTree tree;
    // An end record takes at least 22 bytes, so 21 can never hold one.
    EXPECT_EQ(failureOf(openBytes(tree, std::string(21, 'P'))), Failure::notZip());
    auto empty = testing::makeZip({});
    ASSERT_EQ(empty.size(), 22u);
    auto opened = openBytes(tree, empty);
    ASSERT_TRUE(std::holds_alternative<ZipArchive>(opened));
    EXPECT_TRUE(std::get<ZipArchive>(opened).names().empty());

    // The longest comment is still searched; a record further from the end is not found.
    auto commented = openBytes(tree, testing::makeZip({{"a.txt", "A", false}}, std::string(65535, 'c')));
    ASSERT_TRUE(std::holds_alternative<ZipArchive>(commented));
    EXPECT_EQ(std::get<ZipArchive>(commented).data("a.txt", 10), "A");
    // The comment length is a 16-bit field, so a record can start at most 22 + 65,535 = 65,557
    // bytes before the end. The extra byte pushes it to 65,558, just out of reach.
    auto tooFar = testing::makeZip({{"a.txt", "A", false}}, std::string(65535, 'c')) + "x";
    EXPECT_EQ(failureOf(openBytes(tree, tooFar)), Failure::notZip());

    EXPECT_EQ(failureOf(openBytes(tree, "This is plainly not an archive at all, just text.")),
              Failure::notZip());
    // A missing file and a folder are reported as notZip too, so callers cannot tell them from a
    // file with the wrong content.
    EXPECT_EQ(failureOf(ZipArchive::open(tree.path("missing.zip"))), Failure::notZip());
    EXPECT_EQ(failureOf(ZipArchive::open(tree.folder("folder.zip"))), Failure::notZip());
}

TEST(ZipArchiveTests, OpeningFailuresByTheEndRecordAndDirectory) {
    TempTree tree;
    auto base = testing::makeZipLayout({{"a.txt", "A", false}, {"b.txt", "B", false}});
    const std::size_t end = base.endRecordOffset;
    // All-ones fields are the ZIP marker for values kept in zip64 records. They must be recognised
    // before the limits apply, since 0xFFFF entries would otherwise also exceed the default entry
    // limit and report the wrong kind. The later cases contradict the real content: three entries
    // stated where two exist, or a 500-byte name in a much smaller directory.
    struct Case {
        const char* what;
        std::function<void(std::string&)> patch;
        Failure expected;
    } cases[] = {
        {"this disk", [&](std::string& b) { testing::patchU16(b, end + 4, 1); },
         Failure::unsupported("multi-disk")},
        {"directory disk", [&](std::string& b) { testing::patchU16(b, end + 6, 2); },
         Failure::unsupported("multi-disk")},
        {"0xFFFF entries", [&](std::string& b) { testing::patchU16(b, end + 10, 0xFFFF); },
         Failure::unsupported("zip64")},
        {"size 0xFFFFFFFF", [&](std::string& b) { testing::patchU32(b, end + 12, 0xFFFFFFFF); },
         Failure::unsupported("zip64")},
        {"offset 0xFFFFFFFF", [&](std::string& b) { testing::patchU32(b, end + 16, 0xFFFFFFFF); },
         Failure::unsupported("zip64")},
        {"entry size 0xFFFFFFFF",
         [&](std::string& b) { testing::patchU32(b, base.centralOffsets[1] + 20, 0xFFFFFFFF); },
         Failure::unsupported("zip64")},
        {"entry offset 0xFFFFFFFF",
         [&](std::string& b) { testing::patchU32(b, base.centralOffsets[0] + 42, 0xFFFFFFFF); },
         Failure::unsupported("zip64")},
        {"more entries stated than present", [&](std::string& b) { testing::patchU16(b, end + 10, 3); },
         Failure::notZip()},
        {"directory beyond the file", [&](std::string& b) { testing::patchU32(b, end + 16, 1000); },
         Failure::notZip()},
        {"broken directory signature", [&](std::string& b) { b[base.centralOffsets[1]] = 'Q'; },
         Failure::notZip()},
        {"name past the directory",
         [&](std::string& b) { testing::patchU16(b, base.centralOffsets[1] + 28, 500); }, Failure::notZip()},
    };
    for (auto& c : cases) {
        // Each case patches a fresh copy, so the damage from one never reaches the next.
        std::string bytes = base.bytes;
        c.patch(bytes);
        EXPECT_EQ(failureOf(openBytes(tree, bytes)), c.expected) << c.what;
    }
}

TEST(ZipArchiveTests, LimitsRefuseBeforeReadingMuch) {
    TempTree tree;
    auto base = testing::makeZipLayout({{"a.txt", "A", false}, {"b.txt", "B", false}});
    // The directory ends where the end record begins, so the difference is its exact size.
    std::size_t directoryBytes = base.endRecordOffset - base.directoryOffset;

    ZipArchive::Limits fewEntries;
    fewEntries.maxEntries = 1;
    EXPECT_EQ(failureOf(openBytes(tree, base.bytes, fewEntries)), Failure::tooManyEntries());
    ZipArchive::Limits smallDirectory;
    // One byte below the real size is refused as notZip, and exactly the real size is accepted
    // further down, so the limit is inclusive.
    smallDirectory.maxDirectoryBytes = static_cast<std::int64_t>(directoryBytes) - 1;
    EXPECT_EQ(failureOf(openBytes(tree, base.bytes, smallDirectory)), Failure::notZip());
    smallDirectory.maxDirectoryBytes = static_cast<std::int64_t>(directoryBytes);
    EXPECT_TRUE(std::holds_alternative<ZipArchive>(openBytes(tree, base.bytes, smallDirectory)));

    // 20,001 stated entries break the default limit before the directory is read.
    std::string many = base.bytes;
    // Only the stated count changes; the directory still holds two entries. Walking it first would
    // end in notZip, as for the overstated count in the previous test, so tooManyEntries proves
    // the count is checked earlier.
    testing::patchU16(many, base.endRecordOffset + 10, 20'001);
    EXPECT_EQ(failureOf(openBytes(tree, many)), Failure::tooManyEntries());
    std::string wide = base.bytes;
    testing::patchU32(wide, base.endRecordOffset + 12, 4'000'001);
    EXPECT_EQ(failureOf(openBytes(tree, wide)), Failure::notZip());

    // An 80,000,001-byte file is too big (a sparse file costs no disk).
    auto path = tree.path("huge.zip");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way fills it with zeros, which hold no end record. Getting tooBig
    // rather than notZip shows that the size is checked before the search.
    ASSERT_EQ(::ftruncate(fd, 80'000'001), 0);
    ::close(fd);
    EXPECT_EQ(failureOf(ZipArchive::open(path)), Failure::tooBig());
}

TEST(ZipArchiveTests, InvalidNameBytesAreReplaced) {
    TempTree tree;
    // The valid pair C3 A9 must survive as "é" while the lone FF becomes U+FFFD, whose UTF-8 bytes
    // are EF BF BD. The second name is a three-byte sequence missing its last byte, and its two
    // bytes become one replacement character, not two.
    auto opened = openBytes(tree, testing::makeZip({{std::string("caf\xC3\xA9-\xFF.txt"), "x", false},
                                                    {std::string("\xE2\x82"), "y", false}}));
    auto& zip = std::get<ZipArchive>(opened);
    EXPECT_TRUE(zip.contains("café-\xEF\xBF\xBD.txt"));
    EXPECT_TRUE(zip.contains("\xEF\xBF\xBD"));
}

TEST(ZipArchiveTests, LittleEndianFields) {
    // The lowest byte comes first: 0x34 + 0x12 * 256 = 0x1234, and the next two bytes supply the
    // upper half, 0x5678.
    std::string b = "\x34\x12\x78\x56";
    EXPECT_EQ(ZipArchive::u16(b, 0), 0x1234);
    EXPECT_EQ(ZipArchive::u32(b, 0), 0x56781234u);
}

} // namespace
} // namespace tarvello
