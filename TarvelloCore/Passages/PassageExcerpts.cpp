// The text-matching tools of passage search: tokens, light stems, coverage and excerpts.
#include "Passages/PassageSearch.h"

#include "Passages/Utf16.h"
#include "Support/Text.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::PassageSearch {
namespace {

bool isWordCharacter(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return text::isLetterOrNumber(c) || text::isMark(c);
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowered(std::string_view s) {
    return isAscii(s) ? text::asciiLower(s) : text::lower(s);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The text lower-cased character by character, remembering where each character
// starts in both, so that a match found in the lower-cased text (whose length may
// differ: "İ" lowers to two scalars) maps back to the original's UTF-16 units.
class FoldedText {
  public:
    explicit FoldedText(std::string_view original) {
        std::int64_t unit = 0;
        for (const std::string& character : text::graphemes(original)) {
            starts_.push_back(folded_.size());
            units_.push_back(unit);
            folded_ += lowered(character);
            unit += utf16::length(character);
        }
        starts_.push_back(folded_.size());
        units_.push_back(unit);
    }

    // Every occurrence of `needle` (already lower case) that begins and ends on
    // character boundaries, as UTF-16 ranges of the original, searched from the start
    // and on after each occurrence.
    std::vector<Range> find(std::string_view needle) const {
        std::vector<Range> out;
        if (needle.empty()) return out;
        std::size_t from = 0;
        while (from <= folded_.size()) {
            const std::size_t at = folded_.find(needle, from);
            if (at == std::string::npos) break;
            auto startIndex = boundary(at);
            auto endIndex = boundary(at + needle.size());
            if (startIndex && endIndex) {
                out.push_back({units_[*startIndex], units_[*endIndex]});
                from = at + needle.size();
            } else {
                from = at + 1;
            }
        }
        return out;
    }

    bool contains(std::string_view needle) const { return !find(needle).empty(); }

  private:
    std::optional<std::size_t> boundary(std::size_t byte) const {
        auto it = std::lower_bound(starts_.begin(), starts_.end(), byte);
        if (it == starts_.end() || *it != byte) return std::nullopt;
        return static_cast<std::size_t>(it - starts_.begin());
    }

    std::string folded_;
    std::vector<std::size_t> starts_; // byte offset of each character in folded_, then the end
    std::vector<std::int64_t> units_; // UTF-16 offset of each character in the original, then the end
};

std::size_t characters(std::string_view s) {
    return text::graphemeCount(s);
}

// Whether two stems share at least five leading characters.
bool shareFivePrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() < 5 || b.size() < 5) return false;
    return std::equal(a.begin(), a.begin() + 5, b.begin());
}

struct Match {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string key;
    double weight = 0;
};

constexpr double questionWordWeight = 1.0;
constexpr double expansionWordWeight = 0.5;
constexpr double phraseWeight = 1.0;
// How far before the best window's first match the excerpt may start, to begin with a whole word.
constexpr std::int64_t backUp = 30;

} // namespace

std::vector<Token> tokens(std::string_view input) {
    std::vector<Token> out;
    std::int64_t unit = 0;
    std::size_t tokenStartByte = 0;
    std::int64_t tokenStart = -1;
    auto flush = [&](std::size_t endByte) {
        if (tokenStart < 0) return;
        out.push_back({lowered(input.substr(tokenStartByte, endByte - tokenStartByte)), tokenStart, unit});
        tokenStart = -1;
    };
    for (std::size_t i = 0; i < input.size();) {
        const std::size_t at = i;
        const char32_t c = text::decodeAt(input, i);
        if (isWordCharacter(c)) {
            if (tokenStart < 0) {
                tokenStart = unit;
                tokenStartByte = at;
            }
        } else {
            flush(at);
        }
        unit += utf16::units(c);
    }
    flush(input.size());
    return out;
}

std::string lightStem(std::string_view word) {
    const std::size_t length = characters(word);
    std::string stem(word);
    if (length >= 5 && endsWith(stem, "ies")) return stem.substr(0, stem.size() - 3) + "y";
    if (length >= 6 && endsWith(stem, "ing")) return stem.substr(0, stem.size() - 3);
    if (length >= 5 && endsWith(stem, "ed")) return stem.substr(0, stem.size() - 2);
    if (length >= 5 && endsWith(stem, "es")) return stem.substr(0, stem.size() - 2);
    if (length >= 4 && endsWith(stem, "s") && !endsWith(stem, "ss")) return stem.substr(0, stem.size() - 1);
    return stem;
}

std::int64_t covered(std::string_view input, const std::vector<std::string>& words,
                     const std::vector<std::string>& phrases) {
    std::unordered_set<std::string> stems;
    for (const Token& token : tokens(input))
        stems.insert(lightStem(token.word));
    // Stems long enough for the prefix rule, split into characters once.
    std::vector<std::vector<std::string>> longStems;
    for (const auto& stem : stems)
        if (characters(stem) >= 6) longStems.push_back(text::graphemes(stem));

    std::int64_t count = 0;
    for (const auto& word : words) {
        const std::string stem = lightStem(word);
        if (stems.count(stem)) {
            ++count;
            continue;
        }
        const auto stemCharacters = text::graphemes(stem);
        if (stemCharacters.size() < 6) continue;
        if (std::any_of(longStems.begin(), longStems.end(),
                        [&](const auto& other) { return shareFivePrefix(stemCharacters, other); }))
            ++count;
    }
    if (!phrases.empty()) {
        const FoldedText folded(input);
        for (const auto& phrase : phrases)
            if (folded.contains(phrase)) ++count;
    }
    return count;
}

Excerpt excerpt(std::string_view input, const std::vector<std::string>& words,
                const std::vector<std::string>& expansion, const std::vector<std::string>& phrases,
                std::int64_t length) {
    const std::vector<Token> all = tokens(input);
    std::unordered_map<std::string, double> wordWeights;
    std::unordered_map<std::string, double> expansionWeights;
    for (const auto& word : words)
        wordWeights[lightStem(word)] = questionWordWeight;
    for (const auto& word : expansion)
        expansionWeights[lightStem(word)] = expansionWordWeight;

    std::vector<Match> matches;
    for (const Token& token : all) {
        std::string stem = lightStem(token.word);
        if (auto it = wordWeights.find(stem); it != wordWeights.end())
            matches.push_back({token.start, token.end, std::move(stem), it->second});
        else if (auto ex = expansionWeights.find(stem); ex != expansionWeights.end())
            matches.push_back({token.start, token.end, std::move(stem), ex->second});
    }
    if (!phrases.empty()) {
        const FoldedText folded(input);
        for (const auto& phrase : phrases)
            for (const Range& range : folded.find(phrase))
                matches.push_back({range.start, range.end, "\"" + phrase, phraseWeight});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.start < b.start; });

    const std::int64_t textLength = utf16::length(input);
    std::int64_t from = 0;
    if (length < textLength && !matches.empty()) {
        // The window whose matches weigh most, each key counted once; the earliest wins a tie.
        double best = -1;
        for (const Match& candidate : matches) {
            const std::int64_t windowStart = candidate.start;
            const std::int64_t windowEnd = windowStart + length;
            std::map<std::string_view, double> seen;
            for (const Match& m : matches)
                if (m.start >= windowStart && m.end <= windowEnd) seen.emplace(m.key, m.weight);
            double score = 0;
            for (const auto& [key, weight] : seen)
                score += weight;
            if (score > best) {
                best = score;
                from = windowStart;
            }
        }
        // Begin at a word start a little before the first match, when there is one.
        const std::int64_t earliest = from - backUp;
        auto first = earliest < 0 ? all.begin()
                                  : std::find_if(all.begin(), all.end(),
                                                 [earliest](const Token& t) { return t.start >= earliest; });
        if (first != all.end()) from = std::min(first->start, from);
    }

    std::int64_t to = std::min(from + length, textLength);
    if (from + length < textLength) {
        // Stop after the last whole word inside the window.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->end > from && it->end <= from + length) {
                to = it->end;
                break;
            }
        }
    }

    Excerpt result;
    result.text = std::string(utf16::slice(input, from, to));
    result.goesOn = to < textLength;
    for (const Match& m : matches)
        if (m.start >= from && m.end <= to) result.highlights.push_back({m.start - from, m.end - from});
    return result;
}

} // namespace tarvello::PassageSearch
