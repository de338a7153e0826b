#include "Support/CjkText.h"

#include "Support/Text.h"

namespace tarvello::text {

bool holdsCjk(std::string_view s) {
    constexpr char32_t cjkStart = 0x2E81;
    std::size_t i = 0;
    while (i < s.size())
        if (decodeAt(s, i) >= cjkStart) return true;
    return false;
}

} // namespace tarvello::text
