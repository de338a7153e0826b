/*
 * Builds a whole zip archive in memory. Each item gets a local header and its data in one string
 * and a directory entry in a second; the directory is then appended and the end records follow,
 * pointing back at it. The field helpers and the compressor come from the included ZipWriter.h,
 * and the sequence of put calls is the file format itself, so none may be moved or left out.
 */
#pragma once
// Zip archives for the model unpacker's tests: Unix file types in the external
// attributes, sizes and checksums that lie, and zip64 records.

#include "../Indexing/ZipWriter.h"

#include <optional>

namespace tarvello::testing {

struct ModelZipItem {
    // The default mode 0100644 is a regular file with permissions 644. The upper octal digits hold
    // the file type, so a symbolic link is made by passing 0120777.
    ModelZipItem(std::string name, std::string content, bool deflate = true, std::uint32_t unixMode = 0100644,
                 std::optional<std::uint32_t> statedSize = std::nullopt,
                 std::optional<std::uint32_t> statedCrc = std::nullopt)
        : name(std::move(name)), content(std::move(content)), deflate(deflate), unixMode(unixMode),
          statedSize(statedSize), statedCrc(statedCrc) {}

    std::string name;
    std::string content;
    bool deflate = true;
    std::uint32_t unixMode = 0100644;        // 0: written as by a system without Unix modes
    std::optional<std::uint32_t> statedSize; // the unpacked size the directory claims
    std::optional<std::uint32_t> statedCrc;  // the CRC-32 the directory claims
};

// The low half goes first, as zip stores numbers in little-endian order: 0x100000002 is written as
// 2, then 1.
inline void putU64(std::string& b, std::uint64_t v) {
    putU32(b, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    putU32(b, static_cast<std::uint32_t>(v >> 32));
}

// With `zip64`, every entry's sizes and offset and the end record go through zip64 records.
inline std::string makeModelZip(const std::vector<ModelZipItem>& items, bool zip64 = false) {
    std::string bytes, central;
    for (const auto& item : items) {
        // Method 8 is deflate, 0 is stored. Stored content goes in unchanged.
        const std::string data = item.deflate ? rawDeflate(item.content) : item.content;
        const std::uint16_t method = item.deflate ? 8 : 0;
        // The checksum is taken over the unpacked content, not the compressed data. A stated
        // checksum or size replaces the real one in the local header as well as in the directory.
        const std::uint32_t crc = item.statedCrc.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(item.content.data()), static_cast<uInt>(item.content.size()))));
        const std::uint32_t size = item.statedSize.value_or(static_cast<std::uint32_t>(item.content.size()));
        // Must be taken before the header is written, since the directory entry points at the
        // header's first byte.
        const std::size_t offset = bytes.size();
        putU32(bytes, 0x04034b50);
        putU16(bytes, 45);
        putU16(bytes, 0);
        putU16(bytes, method);
        putU32(bytes, 0);
        putU32(bytes, crc);
        // The packed size is always the real one, and the local header carries plain 32-bit sizes
        // even with zip64.
        putU32(bytes, static_cast<std::uint32_t>(data.size()));
        putU32(bytes, size);
        putU16(bytes, static_cast<std::uint16_t>(item.name.size()));
        putU16(bytes, 0);
        bytes += item.name;
        bytes += data;

        std::string extra;
        if (zip64) {
            // Header id 1 marks the zip64 field. Its 24 bytes are three 8-byte values in a fixed
            // order: unpacked size, packed size, offset.
            putU16(extra, 0x0001);
            putU16(extra, 24);
            putU64(extra, size);
            putU64(extra, data.size());
            putU64(extra, offset);
        }
        putU32(central, 0x02014b50);
        // The high byte 3 names Unix as the system that wrote the entry, and 45 stands for version
        // 4.5, the first with zip64. With mode 0 the high byte stays 0.
        putU16(central, static_cast<std::uint16_t>(item.unixMode ? (3 << 8) | 45 : 45));
        putU16(central, 45);
        putU16(central, 0);
        putU16(central, method);
        putU32(central, 0);
        putU32(central, crc);
        // All bits set tells the reader to take the value from the zip64 field.
        putU32(central, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
        putU32(central, zip64 ? 0xFFFFFFFFu : size);
        putU16(central, static_cast<std::uint16_t>(item.name.size()));
        putU16(central, static_cast<std::uint16_t>(extra.size()));
        putU16(central, 0);
        putU16(central, 0);
        putU16(central, 0);
        // The Unix mode sits in the upper 16 bits of the attributes: 0100644 is 0x81A4 and becomes
        // 0x81A40000.
        putU32(central, item.unixMode << 16);
        putU32(central, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset));
        central += item.name;
        central += extra;
    }
    const std::size_t directoryOffset = bytes.size();
    bytes += central;
    if (zip64) {
        const std::size_t recordOffset = bytes.size();
        putU32(bytes, 0x06064b50);
        // Counts what follows this field in the record: 2 + 2 + 4 + 4 bytes and four 8-byte values
        // make 44.
        putU64(bytes, 44);
        putU16(bytes, 45);
        putU16(bytes, 45);
        putU32(bytes, 0);
        putU32(bytes, 0);
        putU64(bytes, items.size());
        putU64(bytes, items.size());
        putU64(bytes, central.size());
        putU64(bytes, directoryOffset);
        // The locator stands between the zip64 record and the ordinary end record, and gives the
        // record's offset so that a reader coming from the end can find it.
        putU32(bytes, 0x07064b50);
        putU32(bytes, 0);
        putU64(bytes, recordOffset);
        putU32(bytes, 1);
    }
    putU32(bytes, 0x06054b50);
    putU16(bytes, 0);
    putU16(bytes, 0);
    // With zip64 the counts, size and offset here are all filled with set bits, which sends the
    // reader to the zip64 record.
    putU16(bytes, zip64 ? 0xFFFF : static_cast<std::uint16_t>(items.size()));
    putU16(bytes, zip64 ? 0xFFFF : static_cast<std::uint16_t>(items.size()));
    putU32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
    putU32(bytes, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directoryOffset));
    // The archive comment has length 0, so the end record is the last thing in the file.
    putU16(bytes, 0);
    return bytes;
}

} // namespace tarvello::testing
