#include "Support/Wipe.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>

namespace tarvello::wipe {

namespace {
std::atomic<std::size_t> wipesOfText{0};
} // namespace

void bytes(void* data, std::size_t size) {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void text(std::string& text) {
    wipesOfText.fetch_add(1, std::memory_order_relaxed);
    // Growing to the capacity never moves the buffer; every byte it holds is then the string's.
    text.resize(text.capacity());
    bytes(text.data(), text.size());
    text.clear();
}

void append(std::string& to, std::string_view more) {
    const std::size_t needed = to.size() + more.size();
    if (needed > to.capacity()) {
        std::string larger;
        larger.reserve(std::max(needed, 2 * to.capacity()));
        larger.append(to);
        text(to);
        to.swap(larger);
        // `larger` now holds the old, wiped buffer.
    }
    to.append(more);
}

std::size_t textWipes() {
    return wipesOfText.load(std::memory_order_relaxed);
}

} // namespace tarvello::wipe
