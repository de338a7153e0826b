#pragma once
// Pictures made byte by byte for the tests of icon reading: a PNG of one colour of any size in
// a few bytes of memory, with whatever chunks a test adds beside its pixels, and gzip data.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::testing {

inline void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

// One chunk: its length, type, data and check sum.
inline std::string pngChunk(std::string_view type, std::string_view data) {
    std::string out;
    appendBigEndian32(out, std::uint32_t(data.size()));
    std::string typed = std::string(type) + std::string(data);
    out += typed;
    appendBigEndian32(
        out, std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    return out;
}

// `prefix`, then `text` repeated `repeat` times, compressed with zlib (as PNG chunks and gzip
// hold it) without ever holding the whole input.
inline std::string deflated(std::string_view text, std::size_t repeat, int windowBits = MAX_WBITS,
                            std::string_view prefix = {}) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    char piece[65536];
    for (std::size_t i = 0; i <= repeat + 1; ++i) {
        const bool last = i == repeat + 1;
        const std::string_view in = i == 0 ? prefix : last ? std::string_view() : text;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(piece, sizeof piece - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// gzip data of `prefix`, then `text` repeated `repeat` times (a compressed SVG).
inline std::string gzipped(std::string_view text, std::size_t repeat = 1, std::string_view prefix = {}) {
    return deflated(text, repeat, 16 + MAX_WBITS, prefix);
}

// A compressed text chunk ("zTXt") whose text is `bytes` letters once unpacked.
inline std::string compressedTextChunk(std::size_t bytes) {
    const std::string letters(4096, 'a');
    return pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated(letters, bytes / letters.size()));
}

// A PNG of one colour (red, green, blue, alpha), its rows written one by one so that a
// picture of any size costs a few bytes of memory here; `beside` holds whole chunks put
// between its header and its pixels, `after` whole chunks after its pixels.
inline std::string solidPng(int width, int height, std::uint32_t rgba,
                            const std::vector<std::string>& beside = {},
                            const std::vector<std::string>& after = {}) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian32(header, std::uint32_t(width));
    appendBigEndian32(header, std::uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, red green blue alpha
    png += pngChunk("IHDR", header);
    for (const std::string& chunk : beside)
        png += chunk;
    std::string row(1 + 4 * std::size_t(width), '\0'); // filter "none", then the pixels
    for (int x = 0; x < width; ++x)
        for (int i = 0; i < 4; ++i)
            row[1 + 4 * std::size_t(x) + std::size_t(i)] = char((rgba >> (24 - 8 * i)) & 0xff);
    png += pngChunk("IDAT", deflated(row, std::size_t(height)));
    for (const std::string& chunk : after)
        png += chunk;
    png += pngChunk("IEND", "");
    return png;
}

} // namespace tarvello::testing
