#include "Support/Utf8Prefix.h"

namespace tarvello::text {

std::string_view bytePrefix(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t end = maxBytes;
    // Back up over the continuation bytes (three at most) to the start of the sequence
    // that would be cut.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80; ++back)
        --end;
    return s.substr(0, end);
}

} // namespace tarvello::text
