/*
 * Rewrites picture bytes so that a decoder meets little beyond what the pixels need, or refuses
 * them by returning nothing. PNGs are copied chunk by chunk, icon folders image by image with the
 * PNG step applied to the PNGs inside, and gzip data is unpacked piece by piece against a limit.
 * Lengths and offsets found in the input are compared with the bytes at hand before they are
 * followed. Checksums and compressed pixel data are copied unchecked, so a result may still fail
 * to decode.
 */
#include "Support/PictureBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvello::picturebytes {
namespace {

constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);

// The bounds are the caller's to check. The cast to unsigned char keeps bytes from 0x80 up from
// being widened as negative numbers.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Reads from the highest byte down, so the two bytes 0x10 0x27 give 0x2710. As above, the caller
// makes sure that the bytes exist.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | std::uint32_t(static_cast<unsigned char>(bytes[at + std::size_t(i)]));
    return value;
}

void putLittleEndian32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// The chunks a decoder needs to draw the pixels; every other chunk is ancillary (text,
// colour profiles, animation, times), which a decoder may skip by the format's own rules.
bool pixelChunk(std::string_view type) {
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND";
}

// A chunk a decoder must understand to draw the picture (its type starts with a capital).
bool criticalChunk(std::string_view type) {
    return type[0] >= 'A' && type[0] <= 'Z';
}

} // namespace

bool isPng(std::string_view bytes) {
    // substr stops at the end of the text, so input shorter than the signature compares unequal
    // and does not throw.
    return bytes.substr(0, pngSignature.size()) == pngSignature;
}

std::optional<Size> pngSize(std::string_view png) {
    // The signature, then the header chunk: its length, its type, width and height.
    if (!isPng(png) || png.size() < 8 + 8 + 8 || png.substr(12, 4) != "IHDR") return std::nullopt;
    return Size{bigEndian32(png, 16), bigEndian32(png, 20)};
}

std::optional<std::string> pngPixelsOnly(std::string_view png) {
    if (!pngSize(png)) return std::nullopt;
    std::string out(pngSignature);
    std::size_t at = pngSignature.size();
    for (;;) {
        // The smallest chunk is twelve bytes: length, type and checksum around no data. The
        // position never passes the end, so the subtraction cannot wrap.
        if (png.size() - at < 12) return std::nullopt; // cut short before its end
        const std::uint32_t length = bigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        // The length is compared with what remains after those twelve bytes, not added to the
        // position, so a huge value cannot overflow. The PNG format itself allows no length above
        // 0x7fffffff.
        if (length > 0x7fffffffU || png.size() - at - 12 < length) return std::nullopt;
        // A header chunk with 13 bytes of data takes 25 in all, which puts the next chunk at 8 +
        // 25 = 33.
        const std::size_t whole = 12 + std::size_t(length);
        if (pixelChunk(type))
            out.append(png.substr(at, whole));
        else if (criticalChunk(type))
            return std::nullopt;
        at += whole;
        // Whatever follows the end chunk is left out of the copy.
        if (type == "IEND") return out;
    }
}

std::optional<std::string> iconFolderPixelsOnly(std::string_view ico, std::int64_t maxPixels) {
    constexpr std::size_t headerBytes = 6;
    constexpr std::size_t entryBytes = 16;
    if (ico.size() < headerBytes || littleEndian(ico, 0, 2) != 0) return std::nullopt;
    const std::uint32_t type = littleEndian(ico, 2, 2);
    if (type != 1 && type != 2) return std::nullopt;
    const std::size_t count = littleEndian(ico, 4, 2);
    // The count has 16 bits, so the directory ends at 6 + 65535 * 16 = 1048566 at most.
    const std::size_t directoryEnd = headerBytes + count * entryBytes;
    if (count == 0 || ico.size() < directoryEnd) return std::nullopt;

    // The directory is copied whole and only sizes and offsets are rewritten below. With two
    // images it takes 6 + 32 = 38 bytes, so the first image lands at 38.
    std::string out(ico.substr(0, directoryEnd));
    std::size_t claimed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = headerBytes + i * entryBytes;
        const std::size_t size = littleEndian(ico, entry + 8, 4);
        const std::size_t offset = littleEndian(ico, entry + 12, 4);
        // Images may not share their bytes: copied apart, a few bytes named many times over
        // would grow without bound.
        claimed += size;
        // The offset is tested first so that the subtraction cannot wrap. In a file of 1000 bytes,
        // three entries of 400 bytes each claim 1200 and are refused, even if each lies within the
        // file.
        if (offset > ico.size() || ico.size() - offset < size || claimed > ico.size()) return std::nullopt;
        const std::string_view image = ico.substr(offset, size);
        std::string kept;
        if (isPng(image)) {
            const std::optional<Size> stored = pngSize(image);
            if (!stored || std::int64_t(stored->width) * std::int64_t(stored->height) > maxPixels)
                return std::nullopt;
            std::optional<std::string> pixels = pngPixelsOnly(image);
            if (!pixels) return std::nullopt;
            kept = std::move(*pixels);
        } else {
            // A bitmap: its header's width and height (twice the height: colours, then a mask).
            if (image.size() < 12) return std::nullopt;
            // Both values are signed, and a negative height marks rows stored from the top down.
            // Widened to 64 bits, the lowest 32-bit value has an absolute value and the product
            // fits. An icon of 64 by 64 stores the height 128, halved here.
            const std::int64_t width = std::llabs(std::int32_t(littleEndian(image, 4, 4)));
            const std::int64_t height = std::llabs(std::int32_t(littleEndian(image, 8, 4))) / 2;
            if (width * height > maxPixels) return std::nullopt;
            kept.assign(image);
        }
        putLittleEndian32(out, entry + 8, std::uint32_t(kept.size()));
        // The image starts where the output ends now, so this must be set before the bytes are
        // appended.
        putLittleEndian32(out, entry + 12, std::uint32_t(out.size()));
        out += kept;
    }
    return out;
}

bool isGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::optional<std::string> gunzipAtMost(std::string_view bytes, std::size_t maxBytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    std::vector<char> piece(64 * 1024);
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // zlib counts its input in a narrower type than size_t, so each round offers at most 1
        // GiB.
        const std::size_t feed = std::min<std::size_t>(bytes.size() - consumed, 1U << 30);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
        stream.avail_in = uInt(feed);
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        status = ::inflate(&stream, Z_NO_FLUSH);
        consumed += feed - stream.avail_in;
        const std::size_t made = piece.size() - stream.avail_out;
        // The limit is tested before the piece is appended, so the result never grows past
        // maxBytes and the excess is at most one piece of 64 KiB. Input that ends early stops here
        // too, instead of looping without progress.
        if ((status != Z_OK && status != Z_STREAM_END) || out.size() + made > maxBytes ||
            (made == 0 && status == Z_OK && consumed == bytes.size())) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(piece.data(), made);
    }
    inflateEnd(&stream);
    return out;
}

} // namespace tarvello::picturebytes
