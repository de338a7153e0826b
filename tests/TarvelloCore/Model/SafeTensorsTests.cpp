/*
 * Writes small safetensors files, opens them with SafeTensors and checks both what can be read and
 * what must be refused. Regular files come from safeTensors, which lays tensors out one after the
 * other, while odd or broken headers are spelled out by hand and go through rawSafeTensors.
 * Reading tests compare values, often bit by bit; refusal tests compare the failure's kind and its
 * exact description. Some also count open descriptors to show that none is left behind.
 */
#include "Model/SafeTensors.h"

#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/SafeTensorsFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace tarvello {
namespace {

using testing::encodeFloats;
using testing::rawSafeTensors;
using testing::safeTensors;
using testing::TempFolder;
using testing::TensorBytes;
using Kind = SafeTensors::Failure::Kind;

// Stores each 16-bit pattern low byte first, so 0x3C00 becomes the bytes 00 3C. It serves F16 and
// BF16 alike, as only the bits matter.
std::string halves(const std::vector<std::uint16_t>& bits) {
    std::string out;
    for (std::uint16_t b : bits)
        out += {static_cast<char>(b & 0xff), static_cast<char>(b >> 8)};
    return out;
}

// Counts the entries of the Linux directory listing this process's descriptors. The listing's own
// descriptor is counted too, so only the difference between two calls has a meaning.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class SafeTensorsTest : public ::testing::Test {
  protected:
    // Each call uses a new name, starting at model-1, so a later write cannot truncate a file that
    // is still mapped.
    std::string write(const std::string& bytes) {
        const std::string path = folder_.file("model-" + std::to_string(++files_) + ".safetensors");
        testing::writeBytes(path, bytes);
        return path;
    }

    TempFolder folder_;
    int files_ = 0;
};

TEST_F(SafeTensorsTest, ReadsEachDtypeAsFloats) {
    // 3.0e-3f has no exact 16-bit form, so the expected values below go through roundedTo. The
    // negative zero is there to check that the sign survives.
    const std::vector<float> values{1.0f, -2.5f, 0.15625f, 3.0e-3f, 1024.0f, -0.0f};
    std::vector<TensorBytes> tensors;
    for (const char* dtype : {"F32", "F16", "BF16"})
        tensors.push_back({std::string("w_") + dtype, dtype, {2, 3}, encodeFloats(values, dtype)});
    SafeTensors file(write(safeTensors(tensors, R"({"format":"pt"})")));

    EXPECT_EQ(file.tensors().size(), 3u);
    for (const char* dtype : {"F32", "F16", "BF16"}) {
        const std::string name = std::string("w_") + dtype;
        const SafeTensors::Info& info = file.info(name);
        EXPECT_EQ(SafeTensors::nameOf(info.dtype), dtype);
        EXPECT_EQ(info.shape, (std::vector<std::int64_t>{2, 3}));
        EXPECT_EQ(info.count(), 6);
        EXPECT_EQ(info.length, 6 * SafeTensors::widthOf(info.dtype));
        const std::vector<float> got = file.floats(name);
        ASSERT_EQ(got.size(), values.size());
        std::vector<float> row(3);
        for (std::int64_t r = 0; r < 2; ++r) {
            file.copyRow(info, r, row.data());
            for (std::size_t c = 0; c < 3; ++c) {
                const float expected = testing::roundedTo(values[r * 3 + c], dtype);
                // Compared as bits, because 0.0f == -0.0f would hide a lost sign.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r * 3 + c]),
                          std::bit_cast<std::uint32_t>(expected))
                    << dtype << " element " << r * 3 + c;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(row[c]), std::bit_cast<std::uint32_t>(expected))
                    << dtype << " row " << r;
            }
        }
    }
}

// Stores all 65536 half patterns as a 256 by 256 tensor, so element h has the bits h. First the
// two ways of reading are compared with each other, then the whole read with values worked out
// from the bits.
TEST_F(SafeTensorsTest, ConvertsEveryHalfExactlyTheSameWayWholeAndByRow) {
    std::vector<std::uint16_t> all(65536);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint16_t>(i);
    SafeTensors file(write(safeTensors({{"h", "F16", {256, 256}, halves(all)}})));
    const std::vector<float> whole = file.floats("h");
    ASSERT_EQ(whole.size(), all.size());
    std::vector<float> row(256);
    for (std::int64_t r = 0; r < 256; ++r) {
        file.copyRow(file.info("h"), r, row.data());
        for (std::size_t c = 0; c < 256; ++c)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(row[c]), std::bit_cast<std::uint32_t>(whole[r * 256 + c]));
    }
    for (std::uint32_t h = 0; h < 65536; ++h) {
        const int e = (h >> 10) & 0x1f, m = h & 0x3ff;
        const float got = whole[h];
        ASSERT_EQ(std::signbit(got), (h & 0x8000) != 0) << h;
        // A NaN equals nothing, so its bits are checked: the 10 mantissa bits must land at the top
        // of the 23 float bits, hence the shift by 13.
        if (e == 31 && m != 0) {
            ASSERT_TRUE(std::isnan(got)) << h;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got) & 0x7fffffu, static_cast<std::uint32_t>(m) << 13)
                << h;
            continue;
        }
        // Exponent 0 means a subnormal, m times 2^-24, which also covers zero. Otherwise 0x3C00
        // has e = 15 and m = 0 and gives 1. Double holds each of these exactly, so no tolerance is
        // needed.
        const double magnitude = e == 31  ? std::numeric_limits<double>::infinity()
                                 : e == 0 ? std::ldexp(m, -24)
                                          : std::ldexp(1.0 + m / 1024.0, e - 15);
        ASSERT_EQ(std::fabs(static_cast<double>(got)), magnitude) << h;
    }
}

TEST_F(SafeTensorsTest, NamedBitPatterns) {
    SafeTensors file(write(safeTensors({{"h", "F16", {4}, halves({0x3C00, 0x0001, 0x7C00, 0x8000})},
                                        {"b", "BF16", {2}, halves({0x3F80, 0xC000})},
                                        {"scalar", "F32", {}, encodeFloats({7.5f}, "F32")}})));
    const std::vector<float> h = file.floats("h");
    EXPECT_EQ(h[0], 1.0f);
    EXPECT_EQ(h[1], 0x1p-24f);
    EXPECT_EQ(h[2], std::numeric_limits<float>::infinity());
    EXPECT_EQ(h[3], 0.0f);
    // The comparison with 0.0f also accepts a positive zero, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(h[3]));
    EXPECT_EQ(file.floats("b"), (std::vector<float>{1.0f, -2.0f}));
    // An empty shape is a scalar: the product of no dimensions is 1, not 0.
    EXPECT_EQ(file.info("scalar").count(), 1);
    EXPECT_EQ(file.floats("scalar"), std::vector<float>{7.5f});
}

TEST_F(SafeTensorsTest, RawBytesAreTheTensorsBytesInTheMapping) {
    const std::string bytes = encodeFloats({1.0f, 2.0f}, "F32");
    SafeTensors file(write(safeTensors({{"a", "F16", {1}, halves({0x3C00})}, {"b", "F32", {2}, bytes}})));
    const auto raw = file.rawBytes("b");
    ASSERT_EQ(raw.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()), bytes);
    // Offsets count from the start of the file, not of the data. "a" takes 2 bytes, so "b" starts
    // 2 bytes into the data, and its 8 bytes bring the total to 10.
    EXPECT_EQ(file.info("b").offset, file.dataStart() + 2);
    EXPECT_EQ(file.mappedLength(), file.dataStart() + 10);
}

TEST_F(SafeTensorsTest, AcceptsEmptyOverlappingAndEndOfFileTensors) {
    // Two tensors over the same bytes, an empty one, and one ending at the last byte.
    const std::string header = R"({"__metadata__":{"x":[1,{"y":2}]},)"
                               R"("a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                               R"("b":{"dtype":"F16","shape":[2,2],"data_offsets":[0,8],"extra":true},)"
                               R"("empty":{"dtype":"F32","shape":[3,0],"data_offsets":[8,8]},)"
                               R"("last":{"dtype":"BF16","shape":[1],"data_offsets":[8,10]}})";
    // Eight bytes of floats shared by "a" and "b", then two for "last". "empty" has 3 * 0 = 0
    // elements and the range [8,8]. The metadata entry is not counted as a tensor, and the unknown
    // key in "b" is ignored.
    const std::string data = encodeFloats({1.0f, 2.0f}, "F32") + halves({0x3F80});
    SafeTensors file(write(rawSafeTensors(header, data)));
    EXPECT_EQ(file.tensors().size(), 4u);
    EXPECT_EQ(file.floats("a"), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(file.floats("b").size(), 4u);
    EXPECT_TRUE(file.floats("empty").empty());
    EXPECT_EQ(file.rawBytes("empty").size(), 0u);
    EXPECT_EQ(file.floats("last"), std::vector<float>{1.0f});
}

// The big tensor takes 200,000 bytes and so spans several memory pages, while its small neighbours
// lie directly before and after it and can share its first and last page. Releasing any of them
// must leave every later read unchanged.
TEST_F(SafeTensorsTest, ReleasingPagesChangesNoRead) {
    std::vector<float> values(50'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.5f;
    SafeTensors file(write(safeTensors({{"small", "F16", {3}, halves({0x3C00, 0x4000, 0x4200})},
                                        {"big", "F32", {500, 100}, encodeFloats(values, "F32")},
                                        {"after", "BF16", {1}, halves({0x3F80})}})));
    for (const char* name : {"small", "big", "after"})
        file.releasePages(name);
    EXPECT_EQ(file.floats("big"), values);
    EXPECT_EQ(file.floats("small"), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    std::vector<float> row(100);
    // Row 499 is the last one, so this read ends at the tensor's final element, 24999.5.
    file.copyRow(file.info("big"), 499, row.data());
    EXPECT_EQ(row.back(), values.back());
    EXPECT_EQ(file.floats("after"), std::vector<float>{1.0f});
}

TEST_F(SafeTensorsTest, HeaderWithOnlyMetadataOpensEmpty) {
    // The spaces after the closing brace belong to the header's length and must be accepted as
    // padding.
    SafeTensors file(write(rawSafeTensors(R"({"__metadata__":"anything"}  )", "")));
    EXPECT_TRUE(file.tensors().empty());
}

TEST_F(SafeTensorsTest, MissingTensorIsRefusedByEveryLookup) {
    SafeTensors file(write(safeTensors({{"a", "F32", {1}, encodeFloats({1.0f}, "F32")}})));
    for (const auto& lookup : std::vector<std::function<void()>>{[&] { (void)file.info("nope"); },
                                                                 [&] { (void)file.floats("nope"); },
                                                                 [&] { (void)file.rawBytes("nope"); }}) {
        try {
            lookup();
            ADD_FAILURE() << "no failure";
        } catch (const SafeTensors::Failure& failure) {
            EXPECT_EQ(failure.kind(), Kind::missing);
            EXPECT_EQ(failure.description(), "missing tensor nope");
        }
    }
}

TEST_F(SafeTensorsTest, CopyRowRefusesRowsOutsideTheTensor) {
    SafeTensors file(write(safeTensors({{"t", "F32", {2, 2}, encodeFloats({1, 2, 3, 4}, "F32")},
                                        {"v", "F32", {3}, encodeFloats({5, 6, 7}, "F32")}})));
    std::vector<float> row(3);
    // "t" has rows 0 and 1, so 2 is the first one past the end. These are errors of the caller and
    // throw std::out_of_range, not SafeTensors::Failure.
    EXPECT_THROW(file.copyRow(file.info("t"), 2, row.data()), std::out_of_range);
    EXPECT_THROW(file.copyRow(file.info("t"), -1, row.data()), std::out_of_range);
    // A tensor with one dimension counts as a single row, so row 0 yields all three elements.
    file.copyRow(file.info("v"), 0, row.data());
    EXPECT_EQ(row, (std::vector<float>{5, 6, 7}));
}

struct Refusal {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string description;
};

// The entry is pasted in as it is, so it can be any JSON value. With the default 16 data bytes,
// offsets from 0 to 16 are in range.
std::string oneTensor(const std::string& entry, std::size_t dataBytes = 16) {
    return rawSafeTensors("{\"t\":" + entry + "}", std::string(dataBytes, '\0'));
}

// Each row breaks one rule and expects the exact text, which tells the checks apart: length and
// JSON of the header, form of the entry, then range, shape and size.
TEST_F(SafeTensorsTest, RefusesBadFiles) {
    const std::string bad = "bad safetensors header: ";
    // [13,17] ends one byte past the 16 data bytes. F32 [2,3] needs 24 bytes but has 16, and F16
    // [2] needs 4 but has 8. Two dimensions of 4294967296 multiply to 2^64, past int64, so the
    // shape is refused. 4611686018427387904 elements still fit, but at 4 bytes each they do not,
    // which is a size error. [-1,-4] multiplies to 4 and would match 16 bytes, so each dimension's
    // sign has to be checked. An offset written 4.0 is not an integer and fails as a malformed
    // entry.
    const std::vector<Refusal> cases{
        {"shorter than 8 bytes", std::string(7, '\0'), Kind::badHeader, bad + "file too small"},
        {"exactly 8 bytes", testing::littleEndian64(0), Kind::badHeader, bad + "length"},
        {"header length 0", testing::littleEndian64(0) + "{}", Kind::badHeader, bad + "length"},
        {"header length past the end", testing::littleEndian64(3) + "{}", Kind::badHeader, bad + "length"},
        {"header length near 2^64", testing::littleEndian64(~0ull) + "{}", Kind::badHeader, bad + "length"},
        {"header not JSON", rawSafeTensors("{\"t\":", ""), Kind::badHeader, bad + "json"},
        {"header an array", rawSafeTensors("[]", ""), Kind::badHeader, bad + "json"},
        {"entry not an object", oneTensor("[1]"), Kind::badHeader, bad + "t"},
        {"three offsets", oneTensor(R"({"dtype":"F32","shape":[1],"data_offsets":[0,4,8]})"), Kind::badHeader,
         bad + "t"},
        {"shape of texts", oneTensor(R"({"dtype":"F32","shape":["1"],"data_offsets":[0,4]})"),
         Kind::badHeader, bad + "t"},
        {"dtype missing", oneTensor(R"({"shape":[1],"data_offsets":[0,4]})"), Kind::badHeader, bad + "t"},
        {"offsets fractional", oneTensor(R"({"dtype":"F32","shape":[1],"data_offsets":[0,4.0]})"),
         Kind::badHeader, bad + "t"},
        {"unsupported dtype", oneTensor(R"({"dtype":"F64","shape":[1],"data_offsets":[0,8]})"),
         Kind::unsupportedDType, "unsupported dtype F64"},
        {"end before begin", oneTensor(R"({"dtype":"F32","shape":[2],"data_offsets":[16,8]})"),
         Kind::badHeader, bad + "range of t"},
        {"negative begin", oneTensor(R"({"dtype":"F32","shape":[2],"data_offsets":[-8,0]})"), Kind::badHeader,
         bad + "range of t"},
        {"one byte past the end", oneTensor(R"({"dtype":"F32","shape":[1],"data_offsets":[13,17]})"),
         Kind::badHeader, bad + "range of t"},
        {"end that would wrap",
         oneTensor(R"({"dtype":"F32","shape":[1],"data_offsets":[4,9223372036854775807]})"), Kind::badHeader,
         bad + "range of t"},
        {"offset past int64",
         oneTensor(R"({"dtype":"F32","shape":[1],"data_offsets":[0,18446744073709551615]})"), Kind::badHeader,
         bad + "range of t"},
        {"shape larger than the bytes", oneTensor(R"({"dtype":"F32","shape":[2,3],"data_offsets":[0,16]})"),
         Kind::badHeader, bad + "size of t"},
        {"shape smaller than the bytes", oneTensor(R"({"dtype":"F16","shape":[2],"data_offsets":[0,8]})"),
         Kind::badHeader, bad + "size of t"},
        {"empty shape with bytes", oneTensor(R"({"dtype":"F32","shape":[0,4],"data_offsets":[0,4]})"),
         Kind::badHeader, bad + "size of t"},
        {"element count overflows",
         oneTensor(R"({"dtype":"F32","shape":[4294967296,4294967296,4],"data_offsets":[0,16]})"),
         Kind::badHeader, bad + "shape of t"},
        {"byte count overflows",
         oneTensor(R"({"dtype":"F32","shape":[4611686018427387904],"data_offsets":[0,16]})"), Kind::badHeader,
         bad + "size of t"},
        {"negative dimension", oneTensor(R"({"dtype":"F32","shape":[-1,-4],"data_offsets":[0,16]})"),
         Kind::badHeader, bad + "shape of t"},
    };
    for (const Refusal& c : cases) {
        const std::string path = write(c.bytes);
        // Counted after the file is written and before it is opened. When a constructor throws,
        // the object's destructor does not run, so the constructor itself has to leave no
        // descriptor behind.
        const std::size_t descriptors = openDescriptors();
        try {
            SafeTensors file(path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const SafeTensors::Failure& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << c.name;
            EXPECT_EQ(failure.description(), c.description) << c.name;
            EXPECT_EQ(std::string(failure.what()), c.description) << c.name;
        }
        EXPECT_EQ(openDescriptors(), descriptors) << c.name << ": descriptor left open";
    }
}

// The first two dimensions alone would overflow, as in the refused case above, but the zero makes
// the count 0. With the empty range [4,4] the file must then open.
TEST_F(SafeTensorsTest, ZeroSizedDimensionMakesAnyShapeEmpty) {
    SafeTensors file(
        write(oneTensor(R"({"dtype":"F32","shape":[4294967296,4294967296,0],"data_offsets":[4,4]})")));
    EXPECT_EQ(file.info("t").count(), 0);
    EXPECT_TRUE(file.floats("t").empty());
}

TEST_F(SafeTensorsTest, UnopenablePathsAreCannotOpen) {
    // The second path is a directory. Linux lets a directory be opened for reading, so a check for
    // a missing file alone would not refuse it.
    for (const std::string& path : {folder_.file("absent.safetensors"), folder_.path()}) {
        try {
            SafeTensors file(path);
            ADD_FAILURE() << path;
        } catch (const SafeTensors::Failure& failure) {
            EXPECT_EQ(failure.kind(), Kind::cannotOpen);
            EXPECT_EQ(failure.description(), "cannot open " + path);
        }
    }
}

TEST_F(SafeTensorsTest, ClosesTheDescriptorOnceOpen) {
    const std::string path = write(safeTensors({{"a", "F32", {1}, encodeFloats({1.0f}, "F32")}}));
    const std::size_t before = openDescriptors();
    // The object stays alive during the count, so the descriptor must be closed by the constructor
    // and not only by the destructor. The read afterwards shows that the mapping works without it.
    SafeTensors file(path);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(file.floats("a"), std::vector<float>{1.0f});
}

} // namespace
} // namespace tarvello
