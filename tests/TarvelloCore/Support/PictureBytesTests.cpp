#include "Support/PictureBytes.h"

#include "TarvelloCore/Support/PngFixture.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::pngChunk;
using testing::solidPng;

constexpr std::uint32_t red = 0xff0000ff;

// Whatever a PNG carries beside its pixels (text, compressed text, a profile, a time, a chunk
// no one knows) is taken out, before or after its pixels; its pixel chunks are kept as they
// were. A PNG cut short or needing an unknown chunk to be drawn is refused.
TEST(PictureBytesTests, APngKeepsItsPixelChunksAlone) {
    const std::string plain = solidPng(16, 16, red);
    const std::vector<std::string> beside = {
        pngChunk("tEXt", std::string("Title\0an icon", 13)), testing::compressedTextChunk(1 << 20),
        pngChunk("iCCP", "profile"), pngChunk("tRNS", std::string(6, '\0')), pngChunk("vpAg", "9")};
    const std::vector<std::string> after = {testing::compressedTextChunk(1 << 20),
                                            pngChunk("tIME", "1234567")};
    const std::string rich = solidPng(16, 16, red, beside, after);
    const std::string withTransparency = solidPng(16, 16, red, {pngChunk("tRNS", std::string(6, '\0'))});
    ASSERT_GT(rich.size(), plain.size());

    struct Case {
        const char* what;
        std::string png;
        std::optional<std::string> kept;
    } cases[] = {
        {"only pixel chunks", plain, plain},
        {"text, profile and others taken out", rich, withTransparency},
        {"cut short", rich.substr(0, rich.size() - 5), std::nullopt},
        {"no end", plain.substr(0, plain.size() - 12), std::nullopt},
        {"a chunk longer than the file",
         plain.substr(0, 33) + pngChunk("IDAT", "x").replace(0, 4, "\x7f\0\0\0", 4), std::nullopt},
        {"an unknown chunk it needs", solidPng(16, 16, red, {pngChunk("QQQQ", "")}), std::nullopt},
        {"no PNG", "GIF89a and more bytes than a header", std::nullopt},
        {"no header first", std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IEND", ""), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picturebytes::pngPixelsOnly(c.png), c.kept) << c.what;

    const auto size = picturebytes::pngSize(solidPng(4000, 3, red));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 4000u);
    EXPECT_EQ(size->height, 3u);
}

// An icon folder: a six-byte header, sixteen bytes for each image, then the images.
std::string iconFolder(const std::vector<std::string>& images, int sharedOffsetCount = 0) {
    const auto le = [](std::uint32_t value, int width) {
        std::string out;
        for (int i = 0; i < width; ++i)
            out.push_back(char((value >> (8 * i)) & 0xff));
        return out;
    };
    const std::size_t count = images.size() + std::size_t(sharedOffsetCount);
    std::string out = le(0, 2) + le(1, 2) + le(std::uint32_t(count), 2);
    std::size_t offset = 6 + 16 * count;
    std::string data;
    for (const std::string& image : images) {
        out += std::string("\x10\x10\0\0", 4) + le(1, 2) + le(32, 2) + le(std::uint32_t(image.size()), 4) +
               le(std::uint32_t(offset), 4);
        offset += image.size();
        data += image;
    }
    for (int i = 0; i < sharedOffsetCount; ++i) // more entries naming the first image's bytes
        out += std::string("\x10\x10\0\0", 4) + le(1, 2) + le(32, 2) +
               le(std::uint32_t(images[0].size()), 4) + le(std::uint32_t(6 + 16 * count), 4);
    return out + data;
}

// A bitmap image of an icon folder: its header gives the width and twice the height.
std::string bitmap(std::int32_t width, std::int32_t height) {
    std::string header(40, '\0');
    header[0] = 40;
    for (int i = 0; i < 4; ++i) {
        header[std::size_t(4 + i)] = char((std::uint32_t(width) >> (8 * i)) & 0xff);
        header[std::size_t(8 + i)] = char((std::uint32_t(2 * height) >> (8 * i)) & 0xff);
    }
    return header + std::string(64, '\0');
}

// The PNGs inside an icon folder lose what they carry beside their pixels, and none of its
// images may hold more pixels than allowed whatever its directory says (it says 16 × 16).
TEST(PictureBytesTests, AnIconFolderKeepsItsPixelsAlone) {
    const std::int64_t maxPixels = 2048LL * 2048;
    const std::string plain = solidPng(16, 16, red);
    const std::string texts = solidPng(16, 16, red, {testing::compressedTextChunk(1 << 20)});
    const auto kept = picturebytes::iconFolderPixelsOnly(iconFolder({bitmap(16, 16), texts}), maxPixels);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, iconFolder({bitmap(16, 16), plain}));

    struct Case {
        const char* what;
        std::string ico;
    } refused[] = {
        {"a PNG of 4,000 × 4,000 pixels inside", iconFolder({solidPng(4000, 4000, red)})},
        {"a bitmap of 30,000 × 30,000 pixels", iconFolder({bitmap(30000, 30000)})},
        {"a bitmap upside down, as large", iconFolder({bitmap(-30000, -30000)})},
        {"many entries naming the same bytes", iconFolder({texts}, 200)},
        {"an image beyond the end", iconFolder({plain}).substr(0, 6 + 16 + 20)},
        {"no entries", iconFolder({plain}).replace(4, 2, std::string(2, '\0'))},
        {"not an icon folder", plain},
    };
    for (const Case& c : refused)
        EXPECT_EQ(picturebytes::iconFolderPixelsOnly(c.ico, maxPixels), std::nullopt) << c.what;
}

// A compressed SVG is expanded only up to its bound: one that would expand to 256 MB is
// given up once the bound is passed.
TEST(PictureBytesTests, GzipIsExpandedWithinItsBound) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";
    const std::string small = testing::gzipped(svg);
    EXPECT_TRUE(picturebytes::isGzip(small));
    EXPECT_FALSE(picturebytes::isGzip(svg));
    EXPECT_EQ(picturebytes::gunzipAtMost(small, svg.size()), svg);
    EXPECT_EQ(picturebytes::gunzipAtMost(small, svg.size() - 1), std::nullopt);
    EXPECT_EQ(picturebytes::gunzipAtMost(small.substr(0, small.size() - 12), 1 << 20), std::nullopt);
    EXPECT_EQ(picturebytes::gunzipAtMost(svg, 1 << 20), std::nullopt);

    const std::string bomb = testing::gzipped(std::string(1 << 20, ' '), 256);
    ASSERT_LT(bomb.size(), 1u << 20);
    EXPECT_EQ(picturebytes::gunzipAtMost(bomb, 4 << 20), std::nullopt);
}

} // namespace
} // namespace tarvello
