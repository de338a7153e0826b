/*
 * Fills the usual edit-distance table row by row, over bytes when both texts are plain ASCII and
 * over grapheme clusters otherwise, so both routes count the same characters.
 */
#include "Index/EditDistance.h"

#include "Support/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvello::EditDistance {

namespace {

// A carriage return is refused because "\r\n" is one grapheme cluster but two bytes; such text
// takes the slower route.
bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

template <class Sequence> std::size_t osa(const Sequence& a, const Sequence& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0) return m;
    if (m == 0) return n;
    // Three rows of the table are enough: the swap looks two rows back.
    std::vector<std::size_t> twoBack(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                best = std::min(best, twoBack[j - 2] + 1);
            }
            current[j] = best;
        }
        // After both swaps twoBack holds row i - 1, previous holds row i, and current is scratch
        // to overwrite, which is why the answer is read from previous.
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

} // namespace

std::size_t damerau(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) return osa(a, b);
    return osa(text::graphemes(a), text::graphemes(b));
}

} // namespace tarvello::EditDistance
