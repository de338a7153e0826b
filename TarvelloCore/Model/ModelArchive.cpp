/*
 * Reads the central directory of a zip archive, checks each entry against the limits and the path
 * rules, and unpacks the entries below a folder. open() fills entries_ and directoryStart_ through
 * readDirectory and then runs checkEntries, so an object handed to a caller has passed both.
 * extract() walks the same list, opens the folders one component at a time and gives each file to
 * extractEntry. Archive bytes are fetched through read(), which refuses ranges outside the size
 * taken at open. Refusals are thrown, and the object owns its descriptor until it is destroyed or
 * moved from.
 */
#include "Model/ModelArchive.h"

#include "Support/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tarvello {
namespace {

// Fixed lengths of the zip records, without the names, extra fields and comments that may follow
// them.
constexpr std::int64_t endRecordBytes = 22;
// The comment's length is a 16-bit field, so no comment can be longer than this.
constexpr std::int64_t maxCommentBytes = 65535;
constexpr std::int64_t locatorBytes = 20;
constexpr std::int64_t zip64EndRecordBytes = 56;
constexpr std::int64_t centralHeaderBytes = 46;
constexpr std::int64_t localHeaderBytes = 30;
constexpr std::int64_t inputChunkBytes = 262144;
constexpr std::size_t outputBufferBytes = 262144;
// Unix file mode bits in octal: the mask for the type, then the types that checkEntries tells
// apart.
constexpr std::uint32_t unixFileType = 0170000;
constexpr std::uint32_t unixRegular = 0100000;
constexpr std::uint32_t unixFolder = 0040000;
constexpr std::uint32_t unixLink = 0120000;

// Little-endian: the bytes 34 12 give 0x1234. The casts to unsigned char keep a byte of 0x80 or
// more from being sign-extended where char is signed. There is no bounds check here, so callers
// make sure the bytes exist first.
std::uint16_t u16(std::string_view b, std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) |
                                      (static_cast<unsigned char>(b[i + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t i) {
    return static_cast<std::uint32_t>(u16(b, i)) | (static_cast<std::uint32_t>(u16(b, i + 2)) << 16);
}
std::uint64_t u64(std::string_view b, std::size_t i) {
    return static_cast<std::uint64_t>(u32(b, i)) | (static_cast<std::uint64_t>(u32(b, i + 4)) << 32);
}

ModelArchive::Refusal broken(std::string reason) {
    return {false, std::move(reason)};
}
ModelArchive::Refusal escaping(std::string reason) {
    return {true, std::move(reason)};
}

// A 64-bit count from the archive, refused when it does not fit a signed 64-bit number.
std::int64_t checkedSize(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(INT64_MAX)) throw broken("a size beyond range");
    return static_cast<std::int64_t>(value);
}

// The name's components, or a refusal when it is not a plain relative path.
std::vector<std::string_view> components(std::string_view name) {
    if (name.empty()) throw broken("an entry without a name");
    if (name.find('\0') != std::string_view::npos) throw broken("a name holding a NUL");
    if (name.front() == '/') throw escaping("an absolute name: " + std::string(name));
    if (name.find('\\') != std::string_view::npos)
        throw escaping("a name with a backslash: " + std::string(name));
    std::string_view rest = name;
    // One closing slash marks a folder and is dropped, so "a/b/" gives "a" and "b". A second one
    // stays and is refused below as an empty component: "a//" gives "a" and "".
    if (rest.back() == '/') rest.remove_suffix(1);
    std::vector<std::string_view> out;
    while (true) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // Whole components are compared, so a name such as "..a" passes. The views returned point
        // into `name` and are valid only as long as its text.
        if (part == "..") throw escaping("a name with \"..\": " + std::string(name));
        if (part.empty() || part == ".") throw broken("a name with an empty or \".\" component");
        if (part.size() > 255) throw broken("a name component longer than 255 bytes");
        out.push_back(part);
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return out;
}

// Closes its descriptor on every way out, including a throw. It cannot be copied, because two
// owners would close the same number twice.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens (creating when missing) the folder `name` inside `parent`, never following a link.
int openFolder(int parent, const std::string& name) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing folder leads on to creating one. A link or a plain file standing at that name
    // fails here, since the flags demand a real folder.
    if (fd >= 0 || errno != ENOENT) return fd;
    // EEXIST is accepted because the folder may have appeared since the first attempt; the second
    // openat applies the same flags to whatever is there now.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool writeAll(int fd, const unsigned char* data, std::size_t count) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a count of zero succeeds without a call.
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ModelArchive::ModelArchive(ModelArchive&& other) noexcept
    : fd_(other.fd_), size_(other.size_), directoryStart_(other.directoryStart_),
      entries_(std::move(other.entries_)) {
    // The descriptor has one owner: without this, the destructor of the moved-from object would
    // close it under the new one.
    other.fd_ = -1;
}

ModelArchive::~ModelArchive() {
    if (fd_ >= 0) ::close(fd_);
}

ModelArchive ModelArchive::open(const std::string& path, const Limits& limits) {
    const int fd = fileio::openRegularFile(path);
    if (fd < 0)
        throw broken(errno == EINVAL ? "the archive is not a regular file" : "the archive cannot be opened");
    struct stat st;
    // No ModelArchive exists yet at this point, so the descriptor has to be closed by hand. From
    // the constructor call below on, the destructor closes it, also when one of the later checks
    // throws.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        throw broken("the archive cannot be opened");
    }
    ModelArchive archive(fd, static_cast<std::int64_t>(st.st_size));
    if (archive.size_ > limits.maxArchiveBytes) throw broken("the archive is larger than allowed");
    // The order matters: checkEntries goes through the entries that readDirectory stores, and
    // dataStart compares them with the directory position recorded there.
    archive.readDirectory(limits);
    archive.checkEntries(limits);
    return archive;
}

bool ModelArchive::read(std::int64_t offset, std::int64_t count, std::string& out) const {
    // Comparing `count` with what is left avoids adding two large numbers that could overflow.
    // With a size of 100 and an offset of 90, a count of 10 passes and 11 is refused.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return false;
    out.assign(static_cast<std::size_t>(count), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        // pread takes its position as an argument, so calls do not depend on a shared file offset.
        // A return of 0 before `count` bytes have come means the file is now shorter than at open,
        // and counts as failure.
        ssize_t n = ::pread(fd_, out.data() + got, out.size() - got,
                            static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void ModelArchive::readDirectory(const Limits& limits) {
    if (size_ < endRecordBytes) throw broken("not a zip archive");
    // The end record sits behind everything else, and only its comment can follow it, so the last
    // 65557 bytes (22 + 65535) are enough to find it.
    const std::int64_t tailLength = std::min(size_, endRecordBytes + maxCommentBytes);
    std::string tail;
    if (!read(size_ - tailLength, tailLength, tail)) throw broken("the archive cannot be read");
    // The end record is the last signature whose comment reaches exactly to the end.
    std::int64_t found = -1;
    // Searches backwards, so the match nearest the end wins. In a 100000-byte archive without a
    // comment the tail starts at 34443 and the first candidate is i = 65535: 65535 + 22 + 0 equals
    // 65557, which puts the record at 99978. The length test keeps signature bytes that merely
    // occur inside a comment from being taken for the record, unless their own length field fits
    // too.
    for (std::int64_t i = tailLength - endRecordBytes; i >= 0; --i) {
        if (u32(tail, static_cast<std::size_t>(i)) == 0x06054b50u &&
            i + endRecordBytes + u16(tail, static_cast<std::size_t>(i) + 20) == tailLength) {
            found = i;
            break;
        }
    }
    if (found < 0) throw broken("not a zip archive");
    const std::int64_t endRecordAt = size_ - tailLength + found;
    std::string_view record(tail.data() + found, endRecordBytes);
    std::int64_t total = u16(record, 10);
    std::int64_t directorySize = u32(record, 12);
    std::int64_t directoryOffset = u32(record, 16);
    std::int64_t directoryEnd = endRecordAt;
    // A field filled with ones means that the real value is in the zip64 end record, which is
    // reached through the locator placed directly before the ordinary end record.
    if (total == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        std::string locator, zip64;
        // If fewer than 20 bytes precede the end record, the offset is negative and read() returns
        // false, so this case ends in the same refusal.
        if (!read(endRecordAt - locatorBytes, locatorBytes, locator) || u32(locator, 0) != 0x07064b50u)
            throw broken("a zip64 archive without its locator");
        if (u32(locator, 4) != 0 || u32(locator, 16) > 1) throw broken("a multi-disk archive");
        const std::int64_t zip64At = checkedSize(u64(locator, 8));
        if (!read(zip64At, zip64EndRecordBytes, zip64) || u32(zip64, 0) != 0x06064b50u)
            throw broken("a zip64 archive without its end record");
        // The record must end before the locator starts. The sum cannot overflow, because the read
        // above has already shown that the range lies inside the file.
        if (zip64At + zip64EndRecordBytes > endRecordAt - locatorBytes)
            throw broken("a damaged zip64 end record");
        if (u32(zip64, 16) != 0 || u32(zip64, 20) != 0) throw broken("a multi-disk archive");
        total = checkedSize(u64(zip64, 32));
        directorySize = checkedSize(u64(zip64, 40));
        directoryOffset = checkedSize(u64(zip64, 48));
        // With zip64 the directory has to end before the zip64 record rather than before the
        // ordinary end record.
        directoryEnd = zip64At;
    } else if (u16(record, 4) != 0 || u16(record, 6) != 0) {
        throw broken("a multi-disk archive");
    }
    // The count and the size are checked before the directory is read, so a declared size cannot
    // make the read below allocate more than maxDirectoryBytes.
    if (total > limits.maxEntries) throw broken("too many entries");
    if (directorySize > limits.maxDirectoryBytes) throw broken("a directory larger than allowed");
    // The first comparison guarantees that the subtraction in the second is not negative, and no
    // sum is formed that could overflow.
    if (directoryOffset > directoryEnd || directorySize > directoryEnd - directoryOffset)
        throw broken("a directory outside the archive");
    directoryStart_ = directoryOffset;

    std::string directory;
    if (!read(directoryOffset, directorySize, directory)) throw broken("the directory cannot be read");
    std::string_view dir(directory);
    std::size_t position = 0;
    for (std::int64_t n = 0; n < total; ++n) {
        // `position` never passes dir.size(), since recordEnd is checked before it is taken over;
        // the unsigned subtraction therefore cannot wrap. The length is tested before the
        // signature because u32 does not check bounds.
        if (dir.size() - position < static_cast<std::size_t>(centralHeaderBytes) ||
            u32(dir, position) != 0x02014b50u)
            throw broken("a damaged directory");
        Entry entry;
        entry.madeBy = u16(dir, position + 4);
        entry.flags = u16(dir, position + 8);
        entry.method = u16(dir, position + 10);
        entry.crc32 = u32(dir, position + 16);
        std::uint64_t compressed = u32(dir, position + 20);
        std::uint64_t size = u32(dir, position + 24);
        const std::size_t nameLength = u16(dir, position + 28);
        const std::size_t extraLength = u16(dir, position + 30);
        const std::size_t commentLength = u16(dir, position + 32);
        // 0xFFFF is let through beside 0, as it is the zip64 mark for a disk number kept
        // elsewhere.
        if (u16(dir, position + 34) != 0 && u16(dir, position + 34) != 0xFFFF)
            throw broken("a multi-disk archive");
        entry.externalAttributes = u32(dir, position + 38);
        std::uint64_t offset = u32(dir, position + 42);
        const std::size_t nameAt = position + centralHeaderBytes;
        // Three 16-bit lengths and a small constant are added, far below what size_t can hold, so
        // comparing the sum with dir.size() is sound.
        const std::size_t recordEnd = nameAt + nameLength + extraLength + commentLength;
        if (recordEnd > dir.size()) throw broken("a damaged directory");
        entry.name.assign(dir.substr(nameAt, nameLength));

        // Values too large for their 32-bit fields stand in the zip64 extra field, in this order.
        std::string_view extra = dir.substr(nameAt + nameLength, extraLength);
        // The three questions are settled before any value is replaced, because the zip64 field
        // holds only the values whose 32-bit fields are full. If just the offset is full, its 8
        // bytes come first in the field.
        const bool needsSize = size == 0xFFFFFFFFu, needsCompressed = compressed == 0xFFFFFFFFu,
                   needsOffset = offset == 0xFFFFFFFFu;
        if (needsSize || needsCompressed || needsOffset) {
            bool found64 = false;
            // Each extra record is a 2-byte id, a 2-byte length and the data. A record with 9 data
            // bytes at 0 puts the next one at 4 + 9 = 13. A record running past the end stops the
            // search, and the entry is then refused below.
            for (std::size_t e = 0; e + 4 <= extra.size();) {
                const std::uint16_t id = u16(extra, e);
                const std::size_t length = u16(extra, e + 2);
                if (e + 4 + length > extra.size()) break;
                if (id == 0x0001) {
                    std::string_view field = extra.substr(e + 4, length);
                    std::size_t at = 0;
                    auto take = [&](std::uint64_t& value) {
                        if (at + 8 > field.size()) throw broken("a damaged zip64 field");
                        value = u64(field, at);
                        at += 8;
                    };
                    if (needsSize) take(size);
                    if (needsCompressed) take(compressed);
                    if (needsOffset) take(offset);
                    found64 = true;
                    break;
                }
                e += 4 + length;
            }
            if (!found64) throw broken("an entry without its zip64 field");
        }
        entry.size = checkedSize(size);
        entry.compressedSize = checkedSize(compressed);
        entry.headerOffset = checkedSize(offset);
        entries_.push_back(std::move(entry));
        position = recordEnd;
    }
}

// Finds where the entry's packed bytes begin and proves that they end before the central
// directory. checkEntries calls it for the check alone; extractEntry uses the result.
std::int64_t ModelArchive::dataStart(const Entry& entry) const {
    std::string header;
    if (!read(entry.headerOffset, localHeaderBytes, header) || u32(header, 0) != 0x04034b50u)
        throw broken("a damaged entry: " + entry.name);
    // The name and extra lengths are taken from the local header, as they can differ from those in
    // the directory. A header at 100 with an 8-byte name and no extra field gives 100 + 30 + 8 =
    // 138. The sizes come from the directory, not from here.
    const std::int64_t start = entry.headerOffset + localHeaderBytes + u16(header, 26) + u16(header, 28);
    if (start > directoryStart_ || entry.compressedSize > directoryStart_ - start)
        throw broken("an entry outside the archive: " + entry.name);
    return start;
}

void ModelArchive::checkEntries(const Limits& limits) const {
    std::set<std::string> files, folders;
    std::int64_t total = 0;
    for (const Entry& entry : entries_) {
        auto parts = components(entry.name);
        // A high byte of 3 in madeBy means Unix, and then the upper half of the attributes is the
        // file mode: 0x81A40000 gives 0100644, whose type bits are 0100000, a regular file. For
        // other systems the type is 0, and the closing slash of the name alone decides.
        const std::uint32_t type =
            (entry.madeBy >> 8) == 3 ? (entry.externalAttributes >> 16) & unixFileType : 0;
        if (type == unixLink) throw escaping("a link: " + entry.name);
        if (type != 0 && type != unixRegular && type != unixFolder)
            throw broken("a device or other special entry: " + entry.name);
        if ((type == unixFolder) != entry.isFolder() && type != 0)
            throw broken("an entry of two kinds: " + entry.name);
        // Bit 0 of the flags marks encryption. Of the methods, 0 is stored and 8 is deflate;
        // stored bytes must have equal packed and unpacked sizes.
        if (entry.flags & 1) throw broken("an encrypted entry: " + entry.name);
        if (entry.method != 0 && entry.method != 8)
            throw broken("an entry packed in an unknown way: " + entry.name);
        if (entry.method == 0 && entry.compressedSize != entry.size)
            throw broken("a damaged entry: " + entry.name);
        if (entry.isFolder() && entry.size != 0) throw broken("a folder with content: " + entry.name);
        // `total` never exceeds the limit, so the difference is not negative. With a limit of 100
        // and 90 used, a size of 10 passes and 11 is refused.
        if (entry.size > limits.maxTotalBytes - total) throw broken("more unpacked bytes than allowed");
        total += entry.size;

        std::string path;
        // Goes through each prefix of the name: "a/b/c.txt" records "a" and "a/b" as folders and
        // the full path as a file. Since both sets are consulted, a clash between a file and a
        // folder is found whichever entry comes first.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) path += '/';
            path += parts[i];
            const bool last = i + 1 == parts.size();
            if (last && !entry.isFolder()) {
                if (files.count(path) || folders.count(path))
                    throw broken("a name given twice: " + entry.name);
                files.insert(path);
            } else {
                // A folder may be implied by the entries inside it before it is listed.
                if (files.count(path)) throw broken("a name given twice: " + entry.name);
                folders.insert(path);
            }
        }
        if (!entry.isFolder()) dataStart(entry);
    }
    // A folder entry listed twice.
    std::set<std::string> seen;
    // The `folders` set cannot answer this, because it also holds folders that were only implied
    // by other names. Full names are compared here instead.
    for (const Entry& entry : entries_)
        if (entry.isFolder() && !seen.insert(entry.name).second)
            throw broken("a name given twice: " + entry.name);
}

void ModelArchive::extract(const std::string& destination) const {
    Descriptor root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) throw broken("the destination cannot be opened");
    // A destination that cannot be listed cannot be checked or cleaned: refuse it.
    {
        // closedir also closes the descriptor given to fdopendir, so the listing works on a
        // duplicate and root.fd stays open for the entries.
        int listFd = ::dup(root.fd);
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing) {
            if (listFd >= 0) ::close(listFd);
            throw broken("the destination cannot be listed");
        }
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before the loop and read before closedir, which may change it.
        errno = 0;
        while (::readdir(listing)) {
        }
        const bool failed = errno != 0;
        ::closedir(listing);
        if (failed) throw broken("the destination cannot be listed");
    }
    for (const Entry& entry : entries_) {
        auto parts = components(entry.name);
        // For a file the last component is the leaf: "a/b/c" opens two folders and creates "c".
        // The folder entry "a/b/" opens both of its components and creates no file.
        const std::size_t folderCount = entry.isFolder() ? parts.size() : parts.size() - 1;
        int current = root.fd;
        // Keeps each folder of the path open until the entry is done; `current` only borrows the
        // number, so letting a Descriptor go earlier would leave it pointing at a closed one.
        std::vector<std::unique_ptr<Descriptor>> opened;
        for (std::size_t i = 0; i < folderCount; ++i) {
            int next = openFolder(current, std::string(parts[i]));
            if (next < 0) throw broken("a folder cannot be created: " + entry.name);
            opened.push_back(std::make_unique<Descriptor>(next));
            current = next;
        }
        if (!entry.isFolder()) extractEntry(entry, current, std::string(parts.back()));
    }
}

void ModelArchive::extractEntry(const Entry& entry, int folderFd, const std::string& leaf) const {
    // O_EXCL makes an existing file or link of this name an error, so nothing already in the
    // destination is overwritten or written through.
    Descriptor out(
        ::openat(folderFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) throw broken("a file cannot be created: " + entry.name);
    const std::int64_t start = dataStart(entry);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::int64_t written = 0;
    std::string chunk;
    // Takes the unpacked bytes of both methods, so the size limit, the write and the CRC are
    // handled in one place. The size is tested first, and a piece that would go too far is not
    // written at all.
    auto emit = [&](const unsigned char* data, std::size_t count) {
        // More than the entry declared is refused, never cut to size.
        if (static_cast<std::int64_t>(count) > entry.size - written)
            throw broken("an entry larger than it says: " + entry.name);
        if (!writeAll(out.fd, data, count)) throw broken("a file cannot be written: " + entry.name);
        crc = ::crc32(crc, data, static_cast<uInt>(count));
        written += static_cast<std::int64_t>(count);
    };

    if (entry.method == 0) {
        for (std::int64_t done = 0; done < entry.compressedSize;) {
            const std::int64_t due = std::min(inputChunkBytes, entry.compressedSize - done);
            if (!read(start + done, due, chunk)) throw broken("a damaged entry: " + entry.name);
            emit(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
            done += due;
        }
    } else {
        z_stream stream{};
        // A negative window size tells zlib to expect raw deflate data, since zip entries carry no
        // zlib header or checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw broken("the inflater cannot start");
        // Ends the inflater on every way out; the refusals thrown inside the loop would otherwise
        // leak its state.
        struct End {
            z_stream* s;
            ~End() { inflateEnd(s); }
        } end{&stream};
        std::vector<unsigned char> output(outputBufferBytes);
        std::int64_t consumed = 0;
        bool finished = false;
        while (!finished) {
            // The deflate stream has not reached its end although every packed byte has been used,
            // so the entry is cut short.
            if (consumed >= entry.compressedSize) throw broken("a damaged entry: " + entry.name);
            const std::int64_t due = std::min(inputChunkBytes, entry.compressedSize - consumed);
            if (!read(start + consumed, due, chunk)) throw broken("a damaged entry: " + entry.name);
            consumed += due;
            stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_in = static_cast<uInt>(chunk.size());
            // One input chunk can unpack to many output buffers. The loop goes on while input is
            // left, and also when the output buffer came back full, since zlib may then hold more
            // bytes that need no further input.
            do {
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                const int status = ::inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                    throw broken("a damaged entry: " + entry.name);
                emit(output.data(), output.size() - stream.avail_out);
                if (status == Z_STREAM_END) {
                    finished = true;
                    break;
                }
                // Z_BUF_ERROR means that no progress was possible and is not fatal by itself: with
                // the input used up, the outer loop brings the next chunk. Without progress
                // despite both input and room for output, the entry is refused.
                if (status == Z_BUF_ERROR) {
                    if (stream.avail_in == 0) break; // wants the next chunk
                    if (stream.avail_out != 0) throw broken("a damaged entry: " + entry.name);
                }
            } while (stream.avail_in > 0 || stream.avail_out == 0);
        }
    }
    // emit stops entries that are too long; this catches those that are too short. The CRC is
    // compared only once all bytes have been counted.
    if (written != entry.size) throw broken("an entry shorter than it says: " + entry.name);
    if (static_cast<std::uint32_t>(crc) != entry.crc32)
        throw broken("an entry whose CRC-32 does not match: " + entry.name);
    // close() can report a write error that came late, so its result counts. The number is set to
    // -1 either way, or the Descriptor would close it a second time.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        throw broken("a file cannot be written: " + entry.name);
    }
    out.fd = -1;
}

} // namespace tarvello
