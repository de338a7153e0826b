#pragma once
// A small, defensive reader of zip archives: it reads the central directory
// within fixed limits and hands out the first bytes of stored or deflated
// entries. The file is read through explicit offsets, never loaded whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tarvello {

class ZipArchive {
  public:
    struct Entry {
        std::uint16_t method = 0;        // 0 stored, 8 deflated; others cannot be read
        std::int64_t compressedSize = 0; // from the central directory
        std::int64_t headerOffset = 0;   // of the local header
        std::uint16_t flags = 0;         // bit 0: encrypted

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Limits {
        std::int64_t maxArchiveBytes = 80'000'000;
        std::int64_t maxEntries = 20'000;
        std::int64_t maxDirectoryBytes = 4'000'000;
    };

    // Why an archive could not be opened.
    struct Failure {
        enum class Kind {
            unsupported,    // "zip64" or "multi-disk": the system unzip tool may still read it
            notZip,         // not a zip archive, or its directory breaks the limits or its own structure
            tooBig,         // larger than maxArchiveBytes
            tooManyEntries, // more entries than maxEntries
        };
        Kind kind = Kind::notZip;
        std::string detail; // "zip64" or "multi-disk" for `unsupported`

        static Failure unsupported(std::string detail) { return {Kind::unsupported, std::move(detail)}; }
        static Failure notZip() { return {Kind::notZip, {}}; }
        static Failure tooBig() { return {Kind::tooBig, {}}; }
        static Failure tooManyEntries() { return {Kind::tooManyEntries, {}}; }
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    using OpenResult = std::variant<ZipArchive, Failure>;

    // Opens the archive and reads its central directory within the limits.
    static OpenResult open(const std::string& path, const Limits& limits);
    static OpenResult open(const std::string& path); // with the default limits
    // The same for a regular file already opened for reading (fileio::openRegularFile), whose
    // descriptor it takes: kept by the archive, closed when it cannot be opened.
    static OpenResult open(int fd, const Limits& limits);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    std::int64_t size() const { return size_; }
    // The names of all entries, in no particular order.
    std::vector<std::string> names() const;
    // A name once for each entry after the first that has it: such entries cannot be read by name.
    const std::vector<std::string>& repeatedNames() const { return repeatedNames_; }
    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    const std::unordered_map<std::string, Entry>& entries() const { return entries_; }

    // At most `limit` bytes of the entry's uncompressed content; nothing for a
    // missing, encrypted, damaged or unsupported entry.
    std::optional<std::string> data(const std::string& name, std::int64_t limit) const;

    // The little-endian 16-bit value at `index`; 32-bit fields are two of them, low half first.
    static std::uint16_t u16(std::string_view bytes, std::size_t index);
    static std::uint32_t u32(std::string_view bytes, std::size_t index);

  private:
    ZipArchive(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    // Up to `count` raw bytes at a file offset (fewer at the end of the file).
    std::optional<std::string> read(std::int64_t offset, std::int64_t count) const;
    // Raw DEFLATE decoding of a byte range, stopping once `limit` bytes exist.
    std::optional<std::string> inflate(std::int64_t start, std::int64_t compressedSize,
                                       std::int64_t limit) const;

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::string> repeatedNames_;
};

} // namespace tarvello
