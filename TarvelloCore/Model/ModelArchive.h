#pragma once
// The zip archive a model arrives in, read and unpacked by our own code. Unlike the
// document reader (Indexing/ZipArchive), it takes archives up to the signed download
// size, reads zip64 records, and never hands out part of an entry: each entry is
// inflated straight to its file with its size and CRC-32 checked, and an entry
// beyond its limits is refused, not cut.
//
// Every entry is checked before anything is written: names must be plain relative
// paths (no leading "/", no "." or ".." component, no backslash, no empty
// component), only files and folders (no links or devices), no name twice, no file
// where another entry needs a folder, and the counts and sizes within the limits.
// Files are created with O_CREAT|O_EXCL|O_NOFOLLOW below a destination opened
// without following links, so nothing lands outside it.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvello {

class ModelArchive {
  public:
    struct Limits {
        std::int64_t maxArchiveBytes = 2'000'000'000;
        std::int64_t maxEntries = 1000;
        std::int64_t maxDirectoryBytes = 4'000'000;
        std::int64_t maxTotalBytes = 4'000'000'000; // all entries unpacked together
    };

    struct Entry {
        std::string name; // as stored; a folder's ends in "/"
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        std::uint32_t crc32 = 0;
        std::int64_t compressedSize = 0;
        std::int64_t size = 0; // unpacked
        std::int64_t headerOffset = 0;
        std::uint16_t madeBy = 0;
        std::uint32_t externalAttributes = 0;
        bool isFolder() const { return !name.empty() && name.back() == '/'; }
    };

    // Why an archive is refused. `escapes` marks entries that would reach outside the
    // destination (absolute or ".." names, backslashes, links).
    struct Refusal {
        bool escapes = false;
        std::string reason;
    };

    // Reads the central directory and checks every entry. Throws Refusal.
    static ModelArchive open(const std::string& path, const Limits& limits);

    // Writes every entry below `destination`, an existing folder. Throws Refusal;
    // what was written before a failure stays for the caller to delete with the folder.
    void extract(const std::string& destination) const;

    const std::vector<Entry>& entries() const { return entries_; }

    ModelArchive(ModelArchive&& other) noexcept;
    ModelArchive& operator=(ModelArchive&&) = delete;
    ModelArchive(const ModelArchive&) = delete;
    ~ModelArchive();

  private:
    ModelArchive(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    void readDirectory(const Limits& limits);
    void checkEntries(const Limits& limits) const;
    void extractEntry(const Entry& entry, int folderFd, const std::string& leaf) const;
    std::int64_t dataStart(const Entry& entry) const;
    bool read(std::int64_t offset, std::int64_t count, std::string& out) const;

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t directoryStart_ = 0;
    std::vector<Entry> entries_;
};

} // namespace tarvello
