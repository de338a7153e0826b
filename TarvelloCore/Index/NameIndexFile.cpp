/*
 * Stores the name columns as one flat image and later points a name index straight into it.
 * Writing takes the database's identity, copies the header and the columns into one buffer and
 * replaces the file in a single call; reading maps the file, checks the header against the
 * database, and only then builds column pointers into the mapping. Both directions compute the
 * column positions from the two counts in the header with the same function, so positions are not
 * stored, and the file's length must equal the computed size.
 */
#include "Index/NameIndexFile.h"

#include "Index/NameIndex.h"
#include "Support/FileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarvello::nameindexfile {
namespace {

// Eight raw bytes without a terminator, so they are copied and compared by size and not as a
// string.
constexpr char kMagic[8] = {'T', 'V', 'N', 'A', 'M', 'E', 'S', '1'};
// Written in the machine's own order; a file from a machine of the other order is not used.
constexpr std::uint32_t kByteOrder = 0x01020304;
// Readers accept this exact number only. Any change to the header, the column order or a column's
// type needs a new one, since an old file could otherwise pass the size check and be read with the
// wrong meaning.
constexpr std::uint32_t kVersion = 1;

// Copied to and from the file byte for byte. The fields add up to 8 + 4 + 4 + 6 * 8 = 64 bytes
// with no padding between them.
struct Header {
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t version;
    std::uint64_t rows;
    std::uint64_t byteCount;
    std::int64_t highestID;
    std::uint64_t databaseDevice;
    std::uint64_t databaseInode;
    // Written as zero and not looked at when reading.
    std::uint64_t reserved;
};
// The first column starts right after the header, so its size must stay a multiple of 8.
static_assert(sizeof(Header) == 64);

// The next multiple of 8, or n itself when it is one: 8 stays 8, and 9 becomes 16.
constexpr std::size_t roundUp(std::size_t n) {
    return (n + 7) / 8 * 8;
}

// Where each column starts, in the order written: the wide columns first, so that every
// column is aligned for its type, and the name bytes last.
struct Layout {
    // Byte positions from the start of the file; size is the length of the whole file.
    std::size_t ids, wordStarts, mtimes, offsets, lengths, kinds, bytes, size;
};

// For 3 rows and 10 name bytes: ids at 64, wordStarts at 88, mtimes at 112, offsets at 128 (124
// rounded up), lengths at 144, kinds at 152, bytes at 160, and a size of 170. The first three need
// no rounding because 8-byte columns precede them.
std::optional<Layout> layoutFor(std::uint64_t rows, std::uint64_t byteCount) {
    // Bounds of the name index's own layout (32-bit offsets and row numbers).
    if (rows >= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        byteCount > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // With the counts bounded above, the sums below cannot overflow a 64-bit size.
    const auto n = static_cast<std::size_t>(rows);
    Layout layout{};
    layout.ids = sizeof(Header);
    layout.wordStarts = layout.ids + n * sizeof(std::int64_t);
    layout.mtimes = layout.wordStarts + n * sizeof(std::uint64_t);
    layout.offsets = roundUp(layout.mtimes + n * sizeof(float));
    layout.lengths = roundUp(layout.offsets + n * sizeof(std::uint32_t));
    layout.kinds = roundUp(layout.lengths + n * sizeof(std::uint16_t));
    layout.bytes = roundUp(layout.kinds + n);
    layout.size = layout.bytes + static_cast<std::size_t>(byteCount);
    return layout;
}

// Device and inode together tell one file from another on a machine, so a different database put
// at the same path is noticed, while a renamed one keeps its identity.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(const std::string& databasePath) {
    struct stat status {};
    if (::stat(databasePath.c_str(), &status) != 0) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino));
}

// Unmaps on destruction. It is held through a shared_ptr because a copied Mapping would unmap the
// same range twice.
struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping() {
        if (address != MAP_FAILED) ::munmap(address, length);
    }
};

} // namespace

std::optional<std::string> write(const NameIndex& names, const std::string& path,
                                 const std::string& databasePath) {
    const auto database = identity(databasePath);
    if (!database) return "cannot find the database " + databasePath;
    std::optional<std::string> problem;
    names.withLiveColumns([&](const NameIndex::Columns& columns) {
        const auto layout = layoutFor(columns.rows, columns.byteCount);
        if (!layout) {
            problem = "too many names to save";
            return;
        }
        Header header{};
        std::memcpy(header.magic, kMagic, sizeof kMagic);
        header.byteOrder = kByteOrder;
        header.version = kVersion;
        header.rows = columns.rows;
        header.byteCount = columns.byteCount;
        // The ids are not assumed to be sorted, so the whole column is searched. An empty column
        // has no largest element to read, hence the 0.
        header.highestID = columns.rows == 0 ? 0 : *std::max_element(columns.ids, columns.ids + columns.rows);
        header.databaseDevice = database->first;
        header.databaseInode = database->second;
        // Zero-filled, so the gaps left by rounding hold fixed bytes.
        std::string data(layout->size, '\0');
        // Skips empty columns, whose pointer may be null; memcpy does not allow that even for zero
        // bytes.
        auto put = [&](std::size_t at, const void* from, std::size_t bytes) {
            if (bytes > 0) std::memcpy(data.data() + at, from, bytes);
        };
        put(0, &header, sizeof header);
        put(layout->ids, columns.ids, columns.rows * sizeof(std::int64_t));
        put(layout->wordStarts, columns.wordStarts, columns.rows * sizeof(std::uint64_t));
        put(layout->mtimes, columns.mtimes, columns.rows * sizeof(float));
        put(layout->offsets, columns.offsets, columns.rows * sizeof(std::uint32_t));
        put(layout->lengths, columns.lengths, columns.rows * sizeof(std::uint16_t));
        put(layout->kinds, columns.kinds, columns.rows);
        put(layout->bytes, columns.bytes, columns.byteCount);
        problem = fileio::writeAtomically(path, data, 0600);
    });
    return problem;
}

std::optional<Loaded> read(const std::string& path, const std::string& databasePath,
                           std::int64_t highestIDNow) {
    const auto database = identity(databasePath);
    if (!database) return std::nullopt;
    // A pipe carrying the name is never opened, so it never stalls a reader.
    const int fd = fileio::openRegularFile(path, false);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    // Asks the open descriptor and not the path, so the size belongs to the file being mapped even
    // if a new one is renamed over it meanwhile. The size check keeps the header copy below inside
    // the mapping.
    const bool regular =
        ::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) >= sizeof(Header);
    auto mapping = std::make_shared<Mapping>();
    if (regular) {
        mapping->length = static_cast<std::size_t>(status.st_size);
        // Not populated up front: a search that scans the names reads them on all its
        // threads at once, and one that never scans them leaves them unread.
        mapping->address = ::mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    // Also taken when the file was too short, since address then keeps its first value. A mapping
    // outlives its descriptor, so closing that early is fine.
    if (mapping->address == MAP_FAILED) return std::nullopt;

    const auto* base = static_cast<const std::uint8_t*>(mapping->address);
    Header header{};
    std::memcpy(&header, base, sizeof header);
    // With a saved highest id of 900, a database now at 950 accepts the file, and one now at 880
    // rejects it.
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrder ||
        header.version != kVersion || header.databaseDevice != database->first ||
        header.databaseInode != database->second || header.highestID < 0 || highestIDNow < header.highestID)
        return std::nullopt;
    // The counts come from the file, so they are bounded and matched to its real length before any
    // pointer is built from them. Equality means that each column ends inside the mapping.
    const auto layout = layoutFor(header.rows, header.byteCount);
    if (!layout || layout->size != mapping->length) return std::nullopt;

    // The casts rely on alignment: the mapping starts on a page boundary and each column at a
    // multiple of 8.
    NameIndex::Columns columns;
    columns.rows = static_cast<std::size_t>(header.rows);
    columns.byteCount = static_cast<std::size_t>(header.byteCount);
    columns.ids = reinterpret_cast<const std::int64_t*>(base + layout->ids);
    columns.wordStarts = reinterpret_cast<const std::uint64_t*>(base + layout->wordStarts);
    columns.mtimes = reinterpret_cast<const float*>(base + layout->mtimes);
    columns.offsets = reinterpret_cast<const std::uint32_t*>(base + layout->offsets);
    columns.lengths = reinterpret_cast<const std::uint16_t*>(base + layout->lengths);
    columns.kinds = base + layout->kinds;
    columns.bytes = base + layout->bytes;
    // Reads the whole id column once, to confirm that the header's highest id is the one the rows
    // really have.
    if (columns.rows > 0 && *std::max_element(columns.ids, columns.ids + columns.rows) != header.highestID)
        return std::nullopt;
    // The mapping goes along with the columns because they point into it and are valid only while
    // it exists.
    std::shared_ptr<NameIndex> names = NameIndex::adopt(columns, mapping);
    if (!names) return std::nullopt;
    return Loaded{std::move(names), header.highestID};
}

} // namespace tarvello::nameindexfile
