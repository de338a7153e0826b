/*
 * Cuts text into words and looks for a run of wanted pieces among them. Both sides of a comparison
 * should come from foldedWords, since matches compares bytes and does no folding itself. Text
 * beyond ASCII is cut by pieces first and folded afterwards, piece by piece, while plain ASCII
 * takes a shorter way to words of the same kind. No state is kept between calls.
 */
#include "Index/TermMatch.h"

#include "Index/NameIndex.h"
#include "Support/Text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tarvello::TermMatch {

namespace {

bool isPieceScalar(char32_t c) {
    return text::isLetter(c) || text::isMark(c) || text::isNumber(c);
}

std::string fold(std::string_view piece) {
    NameIndex::Folded folded = NameIndex::fold(piece);
    return std::string(folded.bytes.begin(), folded.bytes.end());
}

} // namespace

std::vector<std::string> pieces(std::string_view word) {
    std::vector<std::string> out;
    std::string current;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto size = static_cast<std::int32_t>(word.size());
    std::int32_t index = 0;
    while (index < size) {
        const std::int32_t start = index;
        UChar32 c = 0;
        // U8_NEXT moves index past the whole sequence and gives a negative value for ill-formed
        // bytes, which therefore separate pieces as punctuation does.
        U8_NEXT(bytes, index, size, c);
        if (c >= 0 && isPieceScalar(static_cast<char32_t>(c))) {
            current.append(
                word.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next piece
            // is gathered.
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::vector<std::string> foldedWords(std::string_view textToSplit) {
    // Plain ASCII: lower-cased runs of letters and digits, without the general path.
    if (std::all_of(textToSplit.begin(), textToSplit.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::vector<std::string> words;
        std::string current;
        for (char c : textToSplit) {
            if (c >= 'A' && c <= 'Z') {
                current.push_back(static_cast<char>(c - 'A' + 'a'));
            } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                current.push_back(c);
            } else if (!current.empty()) {
                words.push_back(std::move(current));
                current.clear();
            }
        }
        if (!current.empty()) words.push_back(std::move(current));
        return words;
    }
    std::vector<std::string> out = pieces(textToSplit);
    for (std::string& word : out)
        word = fold(word);
    return out;
}

// Tries each start that leaves room for all wanted pieces. With the words "annual", "report",
// "2024" and the wanted "report", "20", start 0 fails on "annual"; at start 1 "report" is equal
// and "2024" begins with "20", so the result is true. Wanted "rep", "2024" fails, because only the
// last piece may be a mere beginning.
bool matches(const std::vector<std::string>& words, const std::vector<std::string>& wanted) {
    if (wanted.empty() || words.size() < wanted.size()) return false;
    const std::size_t last = wanted.size() - 1;
    for (std::size_t start = 0; start + wanted.size() <= words.size(); ++start) {
        bool found = true;
        for (std::size_t k = 0; k < wanted.size() && found; ++k) {
            const std::string& word = words[start + k];
            found = k == last ? word.compare(0, wanted[k].size(), wanted[k]) == 0 : word == wanted[k];
        }
        if (found) return true;
    }
    return false;
}

} // namespace tarvello::TermMatch
