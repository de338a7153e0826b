#pragma once
// A weights file in the safetensors format: an 8-byte little-endian header length,
// a JSON header describing each tensor, then the tensors' bytes. The file is mapped
// read-only; tensors are handed out converted to 32-bit floats. Immutable once
// opened, so every read may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvello {

class SafeTensors {
  public:
    enum class DType { f32, f16, bf16 };
    // "F32", "F16", "BF16"; nothing for any other text.
    static std::optional<DType> dtypeNamed(std::string_view name);
    static std::string_view nameOf(DType dtype);
    // Bytes per element: 4 for F32, 2 for the 16-bit formats.
    static std::int64_t widthOf(DType dtype);

    struct Info {
        std::string name;
        DType dtype = DType::f32;
        std::vector<std::int64_t> shape; // empty for a scalar
        std::int64_t offset = 0;         // of the first byte, from the start of the file
        std::int64_t length = 0;         // in bytes
        // The product of the dimensions (1 for a scalar). Opening guarantees it fits
        // and that length == count() × widthOf(dtype).
        std::int64_t count() const;
    };

    class Failure : public std::runtime_error {
      public:
        enum class Kind { cannotOpen, badHeader, unsupportedDType, missing };
        static Failure cannotOpen(const std::string& text) {
            return {Kind::cannotOpen, "cannot open ", text};
        }
        static Failure badHeader(const std::string& text) {
            return {Kind::badHeader, "bad safetensors header: ", text};
        }
        static Failure unsupportedDType(const std::string& text) {
            return {Kind::unsupportedDType, "unsupported dtype ", text};
        }
        static Failure missing(const std::string& text) { return {Kind::missing, "missing tensor ", text}; }

        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }
        // The description; what() gives the same.
        std::string description() const { return what(); }

      private:
        Failure(Kind kind, const char* lead, const std::string& text)
            : std::runtime_error(lead + text), kind_(kind), text_(text) {}
        Kind kind_;
        std::string text_;
    };

    // Opens the file and reads its header; throws Failure. The descriptor is closed
    // before this returns or throws; the mapping lives as long as the object.
    explicit SafeTensors(const std::string& path);
    ~SafeTensors();
    SafeTensors(const SafeTensors&) = delete;
    SafeTensors& operator=(const SafeTensors&) = delete;

    const std::unordered_map<std::string, Info>& tensors() const { return tensors_; }
    std::int64_t dataStart() const { return dataStart_; }
    std::int64_t mappedLength() const { return static_cast<std::int64_t>(mappedLength_); }

    // Throws Failure::missing when the header has no such tensor.
    const Info& info(const std::string& name) const;
    // The whole tensor as count() floats.
    std::vector<float> floats(const std::string& name) const;
    // Converts row `row` (of shape[1] elements) of a tensor of two or more dimensions
    // into `out`, which holds at least shape[1] floats. A tensor of fewer dimensions is
    // one row of count() elements. A row outside the tensor throws std::out_of_range.
    void copyRow(const Info& info, std::int64_t row, float* out) const;
    // The tensor's bytes inside the mapping, valid while the object lives.
    std::span<const std::byte> rawBytes(const std::string& name) const;
    // Lets the system drop the resident pages that lie wholly inside the tensor's bytes,
    // for a tensor already converted and kept elsewhere; a later read brings them back
    // from the file. Changes nothing that any read returns.
    void releasePages(const std::string& name) const;

  private:
    const std::byte* base_ = nullptr;
    std::size_t mappedLength_ = 0;
    std::int64_t dataStart_ = 0;
    std::unordered_map<std::string, Info> tensors_;
};

} // namespace tarvello
