/*
 * Opens a zip archive by finding the end record in the file's tail, checking its figures against
 * the limits and turning the central directory into a map from name to entry. Content is fetched
 * later: data() looks the name up, reads the entry's local header to find where its bytes start,
 * and then copies or inflates them. Each read goes through read() on the one descriptor the object
 * owns, which moves hand over and the destructor closes. Sizes and offsets from the file are
 * checked before they are used to index or read.
 */
#include "Indexing/ZipArchive.h"

#include "Support/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tarvello {
namespace {

constexpr std::int64_t endRecordBytes = 22;
// The comment's length field has 16 bits, so the end record starts within the last 22 + 65535 =
// 65557 bytes of the file.
constexpr std::int64_t maxCommentBytes = 65535;
constexpr std::int64_t centralHeaderBytes = 46;
constexpr std::int64_t localHeaderBytes = 30;
constexpr std::size_t inputChunkBytes = 262144;
constexpr std::size_t outputBufferBytes = 65536;

// Entry names as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string decodeName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // Bounds for the second byte only; later ones take the full 0x80 to 0xBF. The narrowed
        // cases refuse overlong forms (0xE0, 0xF0), surrogates (0xED) and values above U+10FFFF
        // (0xF4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c == 0xE0)
            need = 2, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC)
            need = 2;
        else if (c == 0xED)
            need = 2, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF)
            need = 2;
        else if (c == 0xF0)
            need = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            need = 3;
        else if (c == 0xF4)
            need = 3, hi = 0x8F;
        // Marks the first byte not yet accepted. For E2 82 41 it stops at 41, so the first two
        // bytes become one U+FFFD and the "A" is decoded on its own; a bad lead byte is skipped
        // alone.
        std::size_t j = i + 1;
        bool ok = need > 0;
        for (std::size_t k = 0; ok && k < need; ++k, ++j) {
            unsigned char low = k == 0 ? lo : 0x80, high = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < low || s[j] > high) ok = false;
            if (!ok) break;
        }
        if (ok) {
            out.append(reinterpret_cast<const char*>(s + i), j - i);
        } else {
            out.append("\xEF\xBF\xBD"); // the maximal ill-formed subpart becomes one replacement
        }
        i = j;
    }
    return out;
}

} // namespace

// Needs index + 1 to lie inside the bytes, which callers check first. The casts to unsigned char
// keep bytes from 0x80 up from being sign-extended into the other half.
std::uint16_t ZipArchive::u16(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[index]) |
                                      (static_cast<unsigned char>(bytes[index + 1]) << 8));
}

std::uint32_t ZipArchive::u32(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint32_t>(u16(bytes, index)) |
           (static_cast<std::uint32_t>(u16(bytes, index + 2)) << 16);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : fd_(other.fd_), size_(other.size_), entries_(std::move(other.entries_)),
      repeatedNames_(std::move(other.repeatedNames_)) {
    // Leaves the source without a descriptor, so that its destructor does not close the one now
    // held here.
    other.fd_ = -1;
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    // Without this test a self-move would close the descriptor and then forget it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        entries_ = std::move(other.entries_);
        repeatedNames_ = std::move(other.repeatedNames_);
        other.fd_ = -1;
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (fd_ >= 0) ::close(fd_);
}

ZipArchive::OpenResult ZipArchive::open(const std::string& path) {
    return open(path, Limits());
}

ZipArchive::OpenResult ZipArchive::open(const std::string& path, const Limits& limits) {
    const auto opened = fileio::openRegularFileOrWhy(path);
    if (!std::holds_alternative<int>(opened)) return Failure::notZip();
    return open(std::get<int>(opened), limits);
}

ZipArchive::OpenResult ZipArchive::open(int fd, const Limits& limits) {
    struct stat st;
    off_t end = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_END) : -1;
    // No archive owns the descriptor yet, so it has to be closed by hand here; later failures
    // leave that to the destructor of the local archive.
    if (end < 0) {
        ::close(fd);
        return Failure::notZip();
    }
    ZipArchive archive(fd, static_cast<std::int64_t>(end)); // owns the descriptor from here on
    const std::int64_t size = archive.size_;
    if (size < endRecordBytes) return Failure::notZip();
    if (size > limits.maxArchiveBytes) return Failure::tooBig();

    std::int64_t tailLength = std::min(size, endRecordBytes + maxCommentBytes);
    auto tail = archive.read(size - tailLength, tailLength);
    // The file may have shrunk since its size was taken, so the length actually read is what
    // counts.
    if (!tail || static_cast<std::int64_t>(tail->size()) < endRecordBytes) return Failure::notZip();

    std::int64_t found = -1;
    // Searches backwards from the last place where a whole end record fits, so the match nearest
    // the end of the file wins.
    for (std::int64_t i = static_cast<std::int64_t>(tail->size()) - endRecordBytes; i >= 0; --i) {
        if ((*tail)[i] == 'P' && (*tail)[i + 1] == 'K' && (*tail)[i + 2] == 5 && (*tail)[i + 3] == 6) {
            found = i;
            break;
        }
    }
    if (found < 0) return Failure::notZip();
    std::string_view record(tail->data() + found, static_cast<std::size_t>(endRecordBytes));

    if (u16(record, 4) != 0 || u16(record, 6) != 0) return Failure::unsupported("multi-disk");
    std::uint16_t total = u16(record, 10);
    std::uint32_t directorySize = u32(record, 12);
    std::uint32_t directoryOffset = u32(record, 16);
    // All-ones fields are zip64 placeholders for values kept elsewhere. They are tested before the
    // limits so that such a file is reported as zip64 and not as having too many entries.
    if (total == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu)
        return Failure::unsupported("zip64");
    if (total > limits.maxEntries) return Failure::tooManyEntries();
    // The sum is made in 64 bits, so two large 32-bit values cannot wrap round and pass as lying
    // inside the file.
    if (directorySize > limits.maxDirectoryBytes ||
        static_cast<std::int64_t>(directoryOffset) + directorySize > size)
        return Failure::notZip();

    auto directory = archive.read(directoryOffset, directorySize);
    if (!directory || directory->size() < directorySize) return Failure::notZip();
    if (total == 0) return archive;

    std::string_view dir(*directory);
    std::size_t position = 0;
    for (std::uint32_t n = 0; n < total; ++n) {
        // The position never exceeds the directory's size, because recordEnd is checked before it
        // is stored, so this subtraction cannot wrap.
        if (dir.size() - position < static_cast<std::size_t>(centralHeaderBytes)) return Failure::notZip();
        if (u32(dir, position) != 0x02014b50u) return Failure::notZip();
        std::uint16_t flags = u16(dir, position + 8);
        std::uint16_t method = u16(dir, position + 10);
        std::uint32_t compressed = u32(dir, position + 20);
        std::uint32_t uncompressed = u32(dir, position + 24);
        std::size_t nameLength = u16(dir, position + 28);
        std::size_t extraLength = u16(dir, position + 30);
        std::size_t commentLength = u16(dir, position + 32);
        std::uint32_t headerOffset = u32(dir, position + 42);
        // The three variable parts follow the fixed 46 bytes: a name of 8, an extra field of 4 and
        // no comment make a record of 58 bytes.
        std::size_t recordEnd = position + centralHeaderBytes + nameLength + extraLength + commentLength;
        if (recordEnd > dir.size()) return Failure::notZip();
        if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu || headerOffset == 0xFFFFFFFFu)
            return Failure::unsupported("zip64");
        std::string name = decodeName(dir.substr(position + centralHeaderBytes, nameLength));
        // The first entry with a name is kept. Names are compared after decoding, so two that
        // differ only in ill-formed bytes can count as repeated. The map gets a copy, which leaves
        // the name free to be moved into the list.
        if (const auto [it, added] =
                archive.entries_.try_emplace(name, Entry{method, compressed, headerOffset, flags});
            !added)
            archive.repeatedNames_.push_back(std::move(name));
        position = recordEnd;
    }
    return archive;
}

std::vector<std::string> ZipArchive::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        out.push_back(name);
    return out;
}

std::optional<std::string> ZipArchive::data(const std::string& name, std::int64_t limit) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    const Entry& entry = it->second;
    if (entry.flags & 1) return std::nullopt;
    // The offset comes from the directory and is unchecked until now.
    if (entry.headerOffset + localHeaderBytes > size_) return std::nullopt;
    auto header = read(entry.headerOffset, localHeaderBytes);
    if (!header || header->size() < static_cast<std::size_t>(localHeaderBytes)) return std::nullopt;
    if (u32(*header, 0) != 0x04034b50u) return std::nullopt;
    // The local header has its own name and extra lengths, which may differ from the directory's.
    // An offset of 100 with lengths 8 and 4 starts the data at 100 + 30 + 12 = 142.
    std::int64_t start = entry.headerOffset + localHeaderBytes + u16(*header, 26) + u16(*header, 28);
    if (start + entry.compressedSize > size_) return std::nullopt;
    switch (entry.method) {
    case 8:
        return inflate(start, entry.compressedSize, limit);
    case 0:
        // Stored bytes are the content itself, so the limit can be applied to the read.
        return read(start, std::min(entry.compressedSize, limit));
    default:
        return std::nullopt;
    }
}

// Gives an empty string for a count of zero, but nothing when a positive count yields no byte at
// all. Callers that need the full count must compare the size themselves.
std::optional<std::string> ZipArchive::read(std::int64_t offset, std::int64_t count) const {
    if (offset < 0 || count < 0) return std::nullopt;
    if (count == 0) return std::string();
    std::string out(static_cast<std::size_t>(count), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        // pread leaves the descriptor's file position alone, so reads do not depend on one
        // another; the loop gathers short reads.
        ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return std::nullopt;
    out.resize(got);
    return out;
}

std::optional<std::string> ZipArchive::inflate(std::int64_t start, std::int64_t compressedSize,
                                               std::int64_t limit) const {
    if (limit < 1) return std::string();
    z_stream stream{};
    // Negative window bits select raw DEFLATE, as zip entries carry no zlib header or checksum
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    // Frees zlib's state on every return below. It is declared only after a successful init, so
    // there is always something to free.
    struct Release {
        z_stream* s;
        ~Release() { inflateEnd(s); }
    } release{&stream};
    if (compressedSize < 1) return std::string();

    std::string result;
    std::vector<unsigned char> output(outputBufferBytes);
    std::int64_t consumed = 0;
    for (;;) {
        // 600000 compressed bytes are read as 262144, 262144 and 75712.
        std::int64_t due = std::min<std::int64_t>(inputChunkBytes, compressedSize - consumed);
        auto chunk = read(start + consumed, due);
        if (!chunk || chunk->empty()) return std::nullopt;
        consumed += static_cast<std::int64_t>(chunk->size());
        const bool finalChunk = consumed >= compressedSize;
        stream.next_in = reinterpret_cast<Bytef*>(chunk->data());
        stream.avail_in = static_cast<uInt>(chunk->size());
        for (;;) {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            uInt inputBefore = stream.avail_in;
            int status = ::inflate(&stream, Z_NO_FLUSH);
            std::size_t produced = output.size() - stream.avail_out;
            // The result is still shorter than the limit here, so the difference is at least 1 and
            // cannot wrap.
            std::size_t room = static_cast<std::size_t>(limit) - result.size();
            result.append(reinterpret_cast<const char*>(output.data()), std::min(produced, room));
            if (static_cast<std::int64_t>(result.size()) >= limit) return result;
            if (status == Z_STREAM_END) return result;
            // Z_BUF_ERROR only means that this call could make no progress; the checks below then
            // fetch more input.
            if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
            bool filled = stream.avail_out == 0;
            bool progressed = produced > 0 || stream.avail_in != inputBefore;
            if (!progressed) break; // needs more input than this chunk holds
            // A full output buffer may leave more output waiting inside zlib, so another round
            // runs even when the input is used up.
            if (stream.avail_in == 0 && !filled) break;
        }
        if (finalChunk) return result; // compressed bytes ended without an end-of-stream mark
    }
}

} // namespace tarvello
