// NameIndex::searchWords: the scan for names that hold several words at once.

#include "Index/NameIndex.h"

#include "Index/TopK.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvello {

namespace {

constexpr double kSecondsTo2001 = 978307200.0;
constexpr std::uint8_t kKindFolder = 1;
constexpr std::uint8_t kKindApp = 2;

bool isAsciiAlnum(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// 15 when the name begins with the word, 9 when a later word of the name does,
// 0 when none does. Word starts come from the mask for the first 64 bytes and,
// past them, from a byte that is no ASCII letter or digit.
double wordScore(const std::uint8_t* name, std::size_t length, std::uint64_t starts,
                 const std::vector<std::uint8_t>& word) {
    const std::size_t n = word.size();
    if (n > length) return 0;
    const std::uint8_t* w = word.data();
    if (std::memcmp(name, w, n) == 0) return 15;
    const std::size_t lastStart = length - n;
    std::uint64_t rest = starts & ~std::uint64_t{1};
    while (rest != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(rest));
        if (j > lastStart) return 0;
        if (name[j] == w[0] && std::memcmp(name + j, w, n) == 0) return 9;
        rest &= rest - 1;
    }
    for (std::size_t j = 64; j <= lastStart; ++j) {
        if (name[j] == w[0] && !isAsciiAlnum(name[j - 1]) && name[j - 1] < 0x80 && std::memcmp(name + j, w, n) == 0)
            return 9;
    }
    return 0;
}

} // namespace

std::vector<NameIndex::Match> NameIndex::searchWords(const std::vector<std::string>& words, int limit, Date now,
                                                     const std::unordered_map<std::int64_t, double>& boost) const {
    if (limit <= 0) return {};
    std::vector<std::vector<std::uint8_t>> folded;
    for (const std::string& word : words) {
        Folded f = fold(word);
        if (!f.bytes.empty()) folded.push_back(std::move(f.bytes));
    }
    if (folded.empty()) return {};
    // The longest word first: it rejects most names soonest.
    std::stable_sort(folded.begin(), folded.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    const std::size_t longest = folded.front().size();
    const auto k = static_cast<std::size_t>(limit);
    const double appBoost = words.size() == 1 ? 6.0 : 1.0;

    ReadLock hold(lock_);
    const std::size_t rows = ids_.size();
    if (rows == 0) return {};
    const auto now2001 = static_cast<float>(now.secondsSince1970 - kSecondsTo2001);
    const std::size_t parts = partsFor(rows);
    std::vector<std::vector<Match>> partResults(parts);

    auto searchPart = [&](std::size_t part) {
        const std::size_t begin = part * rows / parts;
        const std::size_t end = (part + 1) * rows / parts;
        TopK top(k);
        for (std::size_t row = begin; row < end; ++row) {
            const std::size_t length = lengths_[row];
            if (length < longest || alive_[row] == 0) continue;
            const std::uint8_t* name = bytes_.data() + offsets_[row];
            double match = 0;
            for (const auto& word : folded) {
                const double score = wordScore(name, length, wordStarts_[row], word);
                if (score == 0) {
                    match = 0;
                    break;
                }
                match += score;
            }
            if (match <= 0) continue;
            const std::int64_t id = ids_[row];
            const double kindBoost = kinds_[row] == kKindApp ? appBoost : (kinds_[row] == kKindFolder ? 1.0 : 0.0);
            double extra = 0;
            if (!boost.empty()) {
                auto it = boost.find(id);
                if (it != boost.end()) extra = it->second;
            }
            const float days = (now2001 - mtimes_[row]) / 86400.0f;
            const double recency = days < 0 ? 1.5 : 1.5 * std::exp(static_cast<double>(-days / 30.0f));
            top.add({id, match + kindBoost + recency + extra - 0.001 * static_cast<double>(length)});
        }
        partResults[part] = top.sorted();
    };

    if (parts == 1) {
        searchPart(0);
    } else {
        ThreadPool::shared().parallelFor(parts, searchPart);
    }
    TopK merged(k);
    for (const auto& list : partResults) {
        for (const Match& match : list) merged.add(match);
    }
    return merged.sorted();
}

} // namespace tarvello
