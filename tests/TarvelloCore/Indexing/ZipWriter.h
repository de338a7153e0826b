/*
 * Builds a complete archive in memory as one string. Each item's local header, name and data go
 * straight to the output while its directory record gathers in a second string, which is appended
 * after the last item and followed by the end record. The offsets returned with the bytes let a
 * test overwrite single fields with the patch functions; makeZip drops them. Sizes, offsets and
 * the item count are narrowed to 32 or 16 bits, so archives must stay within the classic zip
 * limits.
 */
#pragma once
// Writes zip archives for tests: stored or deflated entries, data descriptors,
// comments, and bytes to patch for damaged or unusual archives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace tarvello::testing {

struct ZipItem {
    std::string name;
    std::string content;
    bool deflate = true;
    bool dataDescriptor = false; // sizes and checksum after the data, zeros in the local header
    // ORed into both headers. Setting bit 0 only marks the entry as encrypted; the content is
    // still written as it is.
    std::uint16_t flags = 0;     // extra general-purpose flags (bit 0: encrypted)
    // Changes only the number in the two headers. The data still follows `deflate`, so the stated
    // method and the real bytes can disagree on purpose.
    int method = -1;             // overrides the stated method when not -1
};

inline std::string rawDeflate(std::string_view data) {
    z_stream s{};
    // Negative window bits leave out the zlib header and trailer, since zip entries hold a bare
    // deflate stream.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to end
    // the stream.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // Trims the spare room. total_out is read while the stream is still open.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline void putU16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
inline void putU32(std::string& b, std::uint32_t v) {
    putU16(b, static_cast<std::uint16_t>(v & 0xFFFF));
    putU16(b, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites in place and keeps the length, so recorded offsets stay valid. Both `at` and `at + 1`
// must lie inside the string.
inline void patchU16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
inline void patchU32(std::string& b, std::size_t at, std::uint32_t v) {
    patchU16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    patchU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

struct ZipLayout {
    std::string bytes;
    std::size_t directoryOffset = 0;
    std::size_t endRecordOffset = 0;
    // Start of each local header, in item order; the method field, for example, is 8 bytes further
    // on.
    std::vector<std::size_t> localOffsets;
    std::vector<std::size_t> centralOffsets;
};

inline ZipLayout makeZipLayout(const std::vector<ZipItem>& items, std::string_view comment = "") {
    ZipLayout z;
    std::string central;
    for (const auto& item : items) {
        std::string data = item.deflate ? rawDeflate(item.content) : item.content;
        std::uint16_t method =
            item.method >= 0 ? static_cast<std::uint16_t>(item.method) : (item.deflate ? 8 : 0);
        // The checksum covers the content before compression, as zip requires.
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(item.content.data()), static_cast<uInt>(item.content.size())));
        std::uint16_t flags = static_cast<std::uint16_t>(item.flags | (item.dataDescriptor ? 0x0008 : 0));
        std::size_t offset = z.bytes.size();
        z.localOffsets.push_back(offset);
        std::string& b = z.bytes;
        putU32(b, 0x04034b50);
        putU16(b, 20);
        putU16(b, flags);
        putU16(b, method);
        putU16(b, 0);
        putU16(b, 0x21);
        putU32(b, item.dataDescriptor ? 0 : crc);
        putU32(b, item.dataDescriptor ? 0 : static_cast<std::uint32_t>(data.size()));
        putU32(b, item.dataDescriptor ? 0 : static_cast<std::uint32_t>(item.content.size()));
        putU16(b, static_cast<std::uint16_t>(item.name.size()));
        putU16(b, 0);
        b += item.name;
        b += data;
        if (item.dataDescriptor) {
            putU32(b, 0x08074b50);
            putU32(b, crc);
            putU32(b, static_cast<std::uint32_t>(data.size()));
            putU32(b, static_cast<std::uint32_t>(item.content.size()));
        }
        // Counted from the start of the directory for now, because its place in the archive is
        // known only after the last item.
        z.centralOffsets.push_back(central.size());
        putU32(central, 0x02014b50);
        putU16(central, 20);
        putU16(central, 20);
        putU16(central, flags);
        putU16(central, method);
        putU16(central, 0);
        putU16(central, 0x21);
        putU32(central, crc);
        putU32(central, static_cast<std::uint32_t>(data.size()));
        putU32(central, static_cast<std::uint32_t>(item.content.size()));
        putU16(central, static_cast<std::uint16_t>(item.name.size()));
        putU16(central, 0);
        putU16(central, 0);
        putU16(central, 0);
        putU16(central, 0);
        putU32(central, 0);
        putU32(central, static_cast<std::uint32_t>(offset));
        central += item.name;
    }
    z.directoryOffset = z.bytes.size();
    // Makes the offsets absolute. One stored item named "a" with content "hi" takes 30 + 1 + 2 =
    // 33 bytes, so its directory offset goes from 0 to 33.
    for (auto& o : z.centralOffsets)
        o += z.directoryOffset;
    z.bytes += central;
    z.endRecordOffset = z.bytes.size();
    putU32(z.bytes, 0x06054b50);
    putU16(z.bytes, 0);
    putU16(z.bytes, 0);
    // The count is written twice: entries on this disk, then entries in total, which are equal in
    // a one-part archive.
    putU16(z.bytes, static_cast<std::uint16_t>(items.size()));
    putU16(z.bytes, static_cast<std::uint16_t>(items.size()));
    putU32(z.bytes, static_cast<std::uint32_t>(central.size()));
    putU32(z.bytes, static_cast<std::uint32_t>(z.directoryOffset));
    putU16(z.bytes, static_cast<std::uint16_t>(comment.size()));
    z.bytes += comment;
    return z;
}

inline std::string makeZip(const std::vector<ZipItem>& items, std::string_view comment = "") {
    return makeZipLayout(items, comment).bytes;
}

} // namespace tarvello::testing
