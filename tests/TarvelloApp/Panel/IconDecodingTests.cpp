// What decoding an icon costs whatever its file carries beside its pixels: many compressed
// texts in a small PNG, a compressed SVG that expands to far more than any icon, comments in
// a JPEG. The memory the process takes while decoding is measured (its peak resident size,
// reset before each reading), and the image returned holds its pixels alone.

#include "Panel/IconImage.h"
#include "TarvelloApp/Panel/CommentedJpeg.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Support/PngFixture.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace tarvello {
namespace {

constexpr std::size_t megabyte = 1 << 20;

QByteArray bytesOf(const std::string& bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The process's peak resident size, in bytes, since the last reset.
std::size_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// Starts the peak anew from the resident size now; false where the system does not allow it.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// What the process's peak resident size grew by while `work` ran.
template <typename Work> std::size_t peakGrowth(Work&& work) {
    if (!resetPeakResident()) return 0;
    const std::size_t before = peakResident();
    work();
    const std::size_t peak = peakResident();
    return peak > before ? peak - before : 0;
}

bool drawsSvg() {
    return QImageReader::supportedImageFormats().contains("svg");
}

// A 16 × 16 PNG carrying sixteen compressed texts of 7 MB each (112 MB unpacked) in 120 KB:
// decoding it costs about what its pixels cost, and no text is kept with the image.
TEST(IconDecodingTest, CompressedTextsBesideThePixelsCostNothing) {
    testing::qtTestApp();
    ASSERT_TRUE(resetPeakResident()) << "the peak resident size cannot be measured here";
    std::vector<std::string> texts(12, testing::compressedTextChunk(7 * megabyte));
    std::vector<std::string> after(4, testing::compressedTextChunk(7 * megabyte));
    const QByteArray png = bytesOf(testing::solidPng(16, 16, 0x00ff00ff, texts, after));
    ASSERT_LT(png.size(), qsizetype(megabyte));

    QImage image;
    const std::size_t growth = peakGrowth([&] { image = IconImage::decode(png, "png", 30); });
    EXPECT_LT(growth, 32 * megabyte);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(8, 8), qRgb(0, 255, 0));
    EXPECT_TRUE(image.textKeys().isEmpty());
}

// A compressed SVG of 128 KB that would expand to 128 MB, under each name it may come with:
// refused once its expansion passes the bound of a file, never expanded whole. A compressed
// SVG of a usual size is drawn.
TEST(IconDecodingTest, ACompressedSvgBombIsNeverExpandedWhole) {
    testing::qtTestApp();
    ASSERT_TRUE(resetPeakResident()) << "the peak resident size cannot be measured here";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                            "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>";
    const QByteArray bomb = bytesOf(testing::gzipped(std::string(megabyte, ' '), 128, svg));
    ASSERT_LT(bomb.size(), qsizetype(megabyte));
    for (const char* format : {"svgz", "svg", "png"}) {
        QImage image;
        const std::size_t growth = peakGrowth([&] { image = IconImage::decode(bomb, format, 30); });
        EXPECT_LT(growth, 32 * megabyte) << format;
        EXPECT_TRUE(image.isNull()) << format;
    }
    // Compressed twice: the toolkit would expand the second layer without a bound.
    const QByteArray twice = bytesOf(testing::gzipped(testing::gzipped(svg)));
    EXPECT_TRUE(IconImage::decode(twice, "svgz", 30).isNull());

    if (!drawsSvg()) GTEST_SKIP() << "the toolkit's SVG support is not installed";
    const QImage drawn = IconImage::decode(bytesOf(testing::gzipped(svg)), "svgz", 30);
    ASSERT_EQ(drawn.size(), QSize(30, 30));
    EXPECT_EQ(drawn.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_TRUE(IconImage::decode(bytesOf(svg), "svg", 30).size() == QSize(30, 30));
    // A plain SVG within the byte bound but of more elements than any icon holds is refused
    // before it is read (the toolkit keeps kilobytes for each); one within the bound is drawn.
    IconImage::Limits defaults;
    const auto svgOf = [&](qsizetype elements) {
        std::string many = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">";
        for (qsizetype i = 2; i < elements; ++i)
            many += "<g/>";
        return bytesOf(many + "</svg>");
    };
    EXPECT_EQ(IconImage::decode(svgOf(defaults.maxVectorElements), "svg", 30).size(), QSize(30, 30));
    EXPECT_TRUE(IconImage::decode(svgOf(defaults.maxVectorElements + 1), "svg", 30).isNull());
    std::string paths = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">";
    while (paths.size() < defaults.maxFileBytes - 64)
        paths += "<g><path d=\"M0 0L1 1\"/></g>";
    QImage refused;
    const std::size_t growth =
        peakGrowth([&] { refused = IconImage::decode(bytesOf(paths + "</svg>"), "svg", 30); });
    EXPECT_LT(growth, 32 * megabyte);
    EXPECT_TRUE(refused.isNull());
    // An SVG is drawn at the side asked for only within the bound of pixels.
    IconImage::Limits few;
    few.maxPixels = 29 * 29;
    EXPECT_TRUE(IconImage::decode(bytesOf(svg), "svg", 30, few).isNull());
}

// An icon folder (ICO) holds whole PNGs, decoded by the toolkit whatever its directory says:
// one of 4,000 × 4,000 pixels (its directory says 16 × 16) is refused, and one carrying
// compressed texts costs its pixels only.
TEST(IconDecodingTest, AnIconFolderCostsWhatItsPixelsCost) {
    testing::qtTestApp();
    ASSERT_TRUE(resetPeakResident()) << "the peak resident size cannot be measured here";
    const auto iconFolder = [](const std::string& png) {
        std::string out("\0\0\1\0\1\0" // reserved, an icon, one image
                        "\x10\x10\0\0\1\0\x20\0",
                        14); // 16 × 16, one plane, 32 bits
        for (const std::uint32_t value : {std::uint32_t(png.size()), std::uint32_t(6 + 16)})
            for (int i = 0; i < 4; ++i)
                out.push_back(char((value >> (8 * i)) & 0xff));
        return bytesOf(out + png);
    };
    const QByteArray huge = iconFolder(testing::solidPng(4000, 4000, 0xff0000ff));
    EXPECT_TRUE(IconImage::decode(huge, "ico", 30).isNull());

    std::vector<std::string> texts(16, testing::compressedTextChunk(7 * megabyte));
    const QByteArray carrying = iconFolder(testing::solidPng(16, 16, 0x0000ffff, texts));
    QImage image;
    const std::size_t growth = peakGrowth([&] { image = IconImage::decode(carrying, "ico", 30); });
    EXPECT_LT(growth, 32 * megabyte);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(8, 8), qRgb(0, 0, 255));
}

// A JPEG with a megabyte of comments (the toolkit reads them as the image's text): the image
// returned holds its pixels alone, as a fresh image of four bytes a pixel.
TEST(IconDecodingTest, TheImageHoldsItsPixelsAlone) {
    testing::qtTestApp();
    const QByteArray jpeg = testing::commentedJpeg(qRgb(0, 0, 255));
    ASSERT_FALSE(jpeg.isEmpty());
    const QImage image = IconImage::decode(jpeg, "jpeg", 30);
    ASSERT_EQ(image.size(), QSize(30, 30));
    EXPECT_TRUE(image.textKeys().isEmpty());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.sizeInBytes(), 30 * 30 * 4);
}

} // namespace
} // namespace tarvello
