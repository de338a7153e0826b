#pragma once
// Wiping bytes that may be secret (a clipboard's content, say) before their memory is given back,
// so that nothing of them is left in freed memory for a later allocation, a core file or a swap
// page to show. The compiler may not leave a wipe out because the memory is freed right after.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvello::wipe {

// Overwrites `size` bytes at `data` with zeros.
void bytes(void* data, std::size_t size);

// Overwrites all the memory `text` holds (up to its capacity, the short-string buffer too) and
// leaves it empty; its buffer is kept for reuse.
void text(std::string& text);

// Appends `more` to `to`; where `to` must grow, its bytes move to a larger buffer and the old
// one is wiped before it is freed. The buffer at least doubles, so that appending chunk by chunk
// costs no more than copying each byte a few times.
void append(std::string& to, std::string_view more);

// The number of wipes of text so far (text() calls), in every thread: lets a test see that a
// discarding path wiped what it held.
std::size_t textWipes();

// A std::string that is wiped when it goes (and when it is moved from): for each copy of a
// secret that a step holds for a while.
class WipedString {
  public:
    WipedString() = default;
    explicit WipedString(std::string value) : value_(std::move(value)) {}
    ~WipedString() { wipe::text(value_); }
    WipedString(WipedString&& other) noexcept : value_(std::move(other.value_)) { wipe::text(other.value_); }
    WipedString& operator=(WipedString&& other) noexcept {
        if (this != &other) {
            wipe::text(value_);
            value_ = std::move(other.value_);
            wipe::text(other.value_);
        }
        return *this;
    }
    WipedString(const WipedString&) = delete;
    WipedString& operator=(const WipedString&) = delete;

    std::string& get() { return value_; }
    const std::string& get() const { return value_; }

  private:
    std::string value_;
};

} // namespace tarvello::wipe
