/*
 * Maps a tensor file into memory and serves its tensors as floats, single rows or raw bytes. The
 * constructor reads the length prefix and the JSON header and checks every tensor's type, shape
 * and byte range before the object exists. Later reads rely on those checks and go straight to the
 * recorded offsets. The mapping belongs to the object and is removed by its destructor, so views
 * into it must not outlive the object.
 */
#include "Model/SafeTensors.h"

#include "Model/HalfFloat.h"
#include "Support/FileIO.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {

static_assert(std::endian::native == std::endian::little, "tensor bytes are copied as they are stored");

namespace {

using json = nlohmann::json;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Closes the descriptor on every way out of the constructor.
struct Descriptor {
    // Closing after a successful load is fine too, because a mapping stays valid without its
    // descriptor.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Unmaps unless released: a failure after mapping leaves nothing behind.
struct Mapping {
    // MAP_FAILED stands for "nothing to unmap", both before the mapping is made and after it is
    // handed over.
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping() {
        if (address != MAP_FAILED) ::munmap(address, length);
    }
};

// An integer of the header as a signed 64-bit value; nothing for a larger unsigned one.
std::optional<std::int64_t> int64Of(const json& value) {
    // Expects an integer value; describe makes sure of that with isIntegerArray first.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(int64Max)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
}

// An empty array passes, so a shape of [] describes a scalar with one element.
bool isIntegerArray(const json& value) {
    if (!value.is_array()) return false;
    for (const json& element : value)
        if (!element.is_number_integer()) return false;
    return true;
}

// Turns one header entry into a checked Info or throws. The constructor must already have shown
// that dataStart lies within the file, or the subtraction that gives the data size would wrap.
SafeTensors::Info describe(const std::string& name, const json& entry, std::int64_t dataStart,
                           std::uint64_t fileSize) {
    using Failure = SafeTensors::Failure;
    if (!entry.is_object()) throw Failure::badHeader(name);
    const auto dtypeIt = entry.find("dtype");
    const auto shapeIt = entry.find("shape");
    const auto offsetsIt = entry.find("data_offsets");
    // Each lookup is compared with end() before it is dereferenced, so the order of these tests
    // matters.
    if (dtypeIt == entry.end() || !dtypeIt->is_string() || shapeIt == entry.end() ||
        !isIntegerArray(*shapeIt) || offsetsIt == entry.end() || !isIntegerArray(*offsetsIt) ||
        offsetsIt->size() != 2)
        throw Failure::badHeader(name);

    const auto& dtypeName = dtypeIt->get_ref<const std::string&>();
    const std::optional<SafeTensors::DType> dtype = SafeTensors::dtypeNamed(dtypeName);
    if (!dtype) throw Failure::unsupportedDType(dtypeName);

    // Compared as unsigned 64-bit values after the sign checks, so no sum can wrap.
    const std::optional<std::int64_t> begin = int64Of((*offsetsIt)[0]);
    const std::optional<std::int64_t> end = int64Of((*offsetsIt)[1]);
    const std::uint64_t dataBytes = fileSize - static_cast<std::uint64_t>(dataStart);
    if (!begin || !end || *begin < 0 || *end < *begin || static_cast<std::uint64_t>(*end) > dataBytes)
        throw Failure::badHeader("range of " + name);

    SafeTensors::Info info;
    info.name = name;
    info.dtype = *dtype;
    std::int64_t count = 1;
    // After an overflow the count is meaningless, but the loop goes on collecting dimensions
    // because a later 0 still makes the tensor empty. A shape of [2^40, 2^40, 0] is therefore
    // accepted with count 0.
    bool countFits = true;
    for (const json& dim : *shapeIt) {
        const std::optional<std::int64_t> d = int64Of(dim);
        if (!d || *d < 0) throw Failure::badHeader("shape of " + name);
        info.shape.push_back(*d);
        if (countFits && __builtin_mul_overflow(count, *d, &count)) countFits = false;
    }
    // A dimension of 0 makes an empty tensor whatever the others say.
    if (!countFits && std::find(info.shape.begin(), info.shape.end(), 0) == info.shape.end())
        throw Failure::badHeader("shape of " + name);
    if (!countFits) count = 0;
    // The header counts offsets from the start of the data, while Info keeps them from the start
    // of the file. With data starting at 1008, a range of 0 to 1536 gives offset 1008 and length
    // 1536.
    info.offset = dataStart + *begin;
    info.length = *end - *begin;
    // The conversions read count elements: the bytes must hold exactly that many.
    std::int64_t bytes = 0;
    // A shape of [384] needs 1536 bytes as F32 but 768 as F16 or BF16.
    if (__builtin_mul_overflow(count, SafeTensors::widthOf(*dtype), &bytes) || bytes != info.length)
        throw Failure::badHeader("size of " + name);
    return info;
}

} // namespace

std::optional<SafeTensors::DType> SafeTensors::dtypeNamed(std::string_view name) {
    if (name == "F32") return DType::f32;
    if (name == "F16") return DType::f16;
    if (name == "BF16") return DType::bf16;
    return std::nullopt;
}

std::string_view SafeTensors::nameOf(DType dtype) {
    switch (dtype) {
    case DType::f32:
        return "F32";
    case DType::f16:
        return "F16";
    case DType::bf16:
        return "BF16";
    }
    return "F32";
}

std::int64_t SafeTensors::widthOf(DType dtype) {
    return dtype == DType::f32 ? 4 : 2;
}

std::int64_t SafeTensors::Info::count() const {
    // Looking for a zero first avoids multiplying the other dimensions, whose product may not fit.
    // Without a zero, describe has already shown that the product fits.
    if (std::find(shape.begin(), shape.end(), 0) != shape.end()) return 0;
    std::int64_t n = 1;
    for (std::int64_t d : shape)
        n *= d;
    return n;
}

// Ownership moves in stages: the local guards hold the descriptor and the mapping until every
// check has passed. This matters because the destructor does not run for an object whose
// constructor throws.
SafeTensors::SafeTensors(const std::string& path) {
    Descriptor file;
    // A pipe that carries the name is never opened, so it cannot stall the caller.
    file.fd = fileio::openRegularFile(path);
    if (file.fd < 0) throw Failure::cannotOpen(path);
    struct stat status {};
    // The file begins with an 8-byte header length, so anything shorter cannot be read, and the
    // later fileSize - 8 cannot wrap.
    if (::fstat(file.fd, &status) != 0 || status.st_size < 8) throw Failure::badHeader("file too small");
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);

    Mapping mapping;
    mapping.length = static_cast<std::size_t>(fileSize);
    mapping.address = ::mmap(nullptr, mapping.length, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapping.address == MAP_FAILED) throw Failure::cannotOpen("mmap failed");
    const auto* bytes = static_cast<const unsigned char*>(mapping.address);

    std::uint64_t headerLength = 0;
    // The prefix is little-endian, so it is built from its last byte down: bytes 10 01 in
    // hexadecimal followed by six zeros give 272.
    for (int i = 7; i >= 0; --i)
        headerLength = (headerLength << 8) | bytes[i];
    // Bounding the length by the rest of the file also keeps 8 + headerLength from wrapping and
    // the parser inside the mapping.
    if (headerLength == 0 || headerLength > fileSize - 8) throw Failure::badHeader("length");
    dataStart_ = static_cast<std::int64_t>(8 + headerLength);

    const json header = json::parse(bytes + 8, bytes + 8 + headerLength, nullptr, false);
    if (header.is_discarded() || !header.is_object()) throw Failure::badHeader("json");
    for (const auto& [name, entry] : header.items()) {
        // This entry holds free-form notes instead of a tensor, and describe would reject it.
        if (name == "__metadata__") continue;
        tensors_.emplace(name, describe(name, entry, dataStart_, fileSize));
    }

    base_ = static_cast<const std::byte*>(mapping.address);
    mappedLength_ = mapping.length;
    mapping.address = MAP_FAILED; // now owned by the object
}

SafeTensors::~SafeTensors() {
    if (base_ != nullptr) ::munmap(const_cast<std::byte*>(base_), mappedLength_);
}

const SafeTensors::Info& SafeTensors::info(const std::string& name) const {
    const auto it = tensors_.find(name);
    if (it == tensors_.end()) throw Failure::missing(name);
    return it->second;
}

namespace {

void convert(SafeTensors::DType dtype, const std::byte* source, std::size_t count, float* out) {
    switch (dtype) {
    case SafeTensors::DType::f32:
        std::memcpy(out, source, count * sizeof(float));
        return;
    case SafeTensors::DType::f16:
        for (std::size_t i = 0; i < count; ++i) {
            // Copying through a local avoids a misaligned read, since a tensor may start at an odd
            // offset in the file.
            std::uint16_t h;
            std::memcpy(&h, source + 2 * i, 2);
            out[i] = halffloat::fromHalf(h);
        }
        return;
    case SafeTensors::DType::bf16:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t b;
            std::memcpy(&b, source + 2 * i, 2);
            out[i] = halffloat::fromBFloat16(b);
        }
        return;
    }
}

} // namespace

std::vector<float> SafeTensors::floats(const std::string& name) const {
    const Info& tensor = info(name);
    std::vector<float> out(static_cast<std::size_t>(tensor.count()), 0.0f);
    if (!out.empty()) convert(tensor.dtype, base_ + tensor.offset, out.size(), out.data());
    return out;
}

// Decodes one row straight from the mapping, so a large table need not be held as floats. A tensor
// with fewer than two dimensions counts as a single row, and with zero columns the output is left
// untouched.
void SafeTensors::copyRow(const Info& tensor, std::int64_t row, float* out) const {
    const std::int64_t count = tensor.count();
    const std::int64_t cols = tensor.shape.size() >= 2 ? tensor.shape[1] : count;
    if (cols == 0) return;
    if (row < 0 || row >= count / cols)
        throw std::out_of_range("row " + std::to_string(row) + " of " + tensor.name);
    // In an F16 table with 384 columns, row 2 starts 2 × 384 × 2 = 1536 bytes into the tensor.
    convert(tensor.dtype, base_ + tensor.offset + row * cols * widthOf(tensor.dtype),
            static_cast<std::size_t>(cols), out);
}

void SafeTensors::releasePages(const std::string& name) const {
    const Info& tensor = info(name);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(base_ + tensor.offset);
    const std::uintptr_t end = begin + static_cast<std::uintptr_t>(tensor.length);
    // The range is rounded inward, because madvise needs a page-aligned start and the edge pages
    // may hold parts of neighbouring tensors. With 4096-byte pages, addresses 5000 to 13000
    // release only 8192 to 12288. A later read brings the pages back from the file.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    // The mapping is private and never written, so dropping its pages loses nothing.
    if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Returns the stored bytes without converting or copying them.
std::span<const std::byte> SafeTensors::rawBytes(const std::string& name) const {
    const Info& tensor = info(name);
    return {base_ + tensor.offset, static_cast<std::size_t>(tensor.length)};
}

} // namespace tarvello
