// NameIndex::searchWordLists: one pass over the names for several lists of words.

#include "Index/NameIndex.h"

#include "Index/TopK.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>

namespace tarvello {

namespace {

// 15 when the name begins with the word, 9 when a later word of the name does
// (a word start recorded in the mask, so within the first 64 bytes), 0 otherwise.
double wordScore(const std::uint8_t* name, std::size_t length, std::uint64_t starts,
                 const std::string& word) {
    // The word must not be empty, since its first byte is read below; the caller drops empty ones.
    // This test also keeps length - n from wrapping around and ensures that the name has a first
    // byte.
    const std::size_t n = word.size();
    if (n > length) return 0;
    const auto* w = reinterpret_cast<const std::uint8_t*>(word.data());
    if (name[0] == w[0] && std::memcmp(name, w, n) == 0) return 15;
    const std::size_t lastStart = length - n;
    // Bit j marks a word start at byte j. Bit 0 is cleared because the beginning of the name was
    // just tried.
    std::uint64_t rest = starts & ~std::uint64_t{1};
    while (rest != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(rest));
        // Starts come in ascending order, so once one is too late for the word to fit, the rest
        // are too. For the 9-byte "my report" and "report", lastStart is 3; bit 3 passes and the
        // word matches there, giving 9.
        if (j > lastStart) return 0;
        if (name[j] == w[0] && std::memcmp(name + j, w, n) == 0) return 9;
        // Clears the lowest set bit, moving on to the next word start.
        rest &= rest - 1;
    }
    return 0;
}

} // namespace

// Scores each distinct word at most once per name, however many lists share it, then adds up the
// scores for each list whose words were all found. The results stand in the order of the lists.
// The rows put in passing are those that miss few enough words, which can include a name that
// satisfies no list: with lists {a, b} and {c}, a name holding only a is kept there.
std::vector<std::vector<NameIndex::Match>>
NameIndex::searchWordLists(const std::vector<std::vector<std::string>>& lists, int limit, Date now,
                           const std::unordered_map<std::int64_t, double>& boost,
                           std::optional<FileKind> kind, const Rows* within, Rows* passing) const {
    std::vector<std::vector<Match>> results(lists.size());
    if (limit <= 0 || lists.empty()) return results;

    // The distinct folded words, longest first (they reject most names soonest),
    // and each list as indexes into them.
    std::vector<std::vector<std::string>> foldedLists(lists.size());
    // From a folded word to its index in words, which is also its bit in the masks.
    std::map<std::string, std::size_t> distinct;
    std::vector<std::string> words;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        for (const std::string& word : lists[l]) {
            const Folded f = fold(word);
            // A word that folds to nothing is ignored. A list left with no words keeps an empty
            // mask and gets no matches.
            if (f.bytes.empty()) continue;
            std::string& folded = foldedLists[l].emplace_back(f.bytes.begin(), f.bytes.end());
            // The 0 is a placeholder; the real index is known only after the sort below.
            if (distinct.emplace(folded, 0).second) words.push_back(folded);
        }
    }
    // Found words and needed words are sets of 64 bits, one bit per word.
    if (words.empty() || words.size() > 64) return results;
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (std::size_t i = 0; i < words.size(); ++i)
        distinct[words[i]] = i;
    std::vector<std::uint64_t> masks(lists.size(), 0); // bit i: the list needs word i
    std::vector<double> appBoosts(lists.size(), 1.0);
    std::size_t fewest = words.size(); // the fewest words a list needs
    for (std::size_t l = 0; l < lists.size(); ++l) {
        std::size_t count = 0;
        for (const std::string& folded : foldedLists[l]) {
            const std::uint64_t bit = std::uint64_t{1} << distinct[folded];
            // A word repeated within one list is counted once, as it takes only one bit.
            if ((masks[l] & bit) == 0) ++count;
            masks[l] |= bit;
        }
        // Goes by the words as given, before folding, and equals what Ranker::kindBoost adds for
        // an application with a single term.
        if (lists[l].size() == 1) appBoosts[l] = 6.0;
        // Lists without words are left out; a count of 0 would raise the tolerance to all the
        // words, and no name would be rejected early.
        if (count > 0) fewest = std::min(fewest, count);
    }
    // A name may miss this many words and still serve some list.
    const std::size_t tolerance = words.size() - fewest;
    const std::size_t k = static_cast<std::size_t>(limit);
    const int onlyKind = kind ? kindCode(*kind) : -1;

    // Held until the function returns, because the plain pointers below lead into the index's own
    // columns while the parts are scanned.
    ReadLock hold(lock_);
    const Columns columns = columnsLocked();
    const std::size_t rows = columns.rows;
    if (passing != nullptr) passing->clear();
    if (rows == 0) return results;
    const float now2001 = since2001(now);
    // The parts divide positions, not rows: with within given, a position is an index into that
    // list.
    const std::size_t span = within != nullptr ? within->size() : rows;
    const std::size_t parts = partsFor(span);
    std::vector<std::vector<std::vector<Match>>> partResults(parts);
    std::vector<Rows> partPassing(passing != nullptr ? parts : 0);

    // The columns as plain pointers, so the scan keeps them in registers.
    const std::uint8_t* const store = columns.bytes;
    const std::uint32_t* const offsets = columns.offsets;
    const std::uint16_t* const lengths = columns.lengths;
    const std::int64_t* const ids = columns.ids;
    const std::uint8_t* const kinds = columns.kinds;
    const float* const mtimes = columns.mtimes;
    const std::uint64_t* const wordStarts = columns.wordStarts;
    const std::uint8_t* const alive = alive_.data();
    const std::uint32_t* const chosen = within != nullptr ? within->data() : nullptr;

    auto searchPart = [&](std::size_t part) {
        // Neighbouring parts share a boundary, so no position is lost or taken twice: 10 positions
        // in 3 parts give 0 to 3, 3 to 6 and 6 to 10, each end excluded.
        const std::size_t begin = part * span / parts;
        const std::size_t end = (part + 1) * span / parts;
        // Each part has its own collectors and writes only to its own slots of partResults and
        // partPassing, so the threads need no lock between them.
        std::vector<TopK> tops(lists.size(), TopK(k));
        std::vector<double> scores(words.size());
        Rows* kept = passing != nullptr ? &partPassing[part] : nullptr;
        for (std::size_t at = begin; at < end; ++at) {
            const std::size_t row = chosen != nullptr ? chosen[at] : at;
            // The range test comes first, as it protects the array reads that follow from a row in
            // within that lies past the end.
            if (row >= rows || alive[row] == 0 || (onlyKind >= 0 && kinds[row] != onlyKind)) continue;
            const std::size_t length = lengths[row];
            const std::uint8_t* name = store + offsets[row];
            const std::uint64_t starts = wordStarts[row];
            std::uint64_t found = 0;
            std::size_t missing = 0;
            // With lists {a, b} and {a, c} there are 3 words, the fewest needed is 2 and the
            // tolerance is 1, so a name is dropped at its second miss. Leaving early keeps old
            // values in scores, but such a row is skipped before they are used.
            for (std::size_t i = 0; i < words.size() && missing <= tolerance; ++i) {
                scores[i] = wordScore(name, length, starts, words[i]);
                if (scores[i] > 0) {
                    found |= std::uint64_t{1} << i;
                } else {
                    ++missing;
                }
            }
            if (missing > tolerance) continue;
            if (kept != nullptr) kept->push_back(static_cast<std::uint32_t>(row));
            const std::int64_t id = ids[row];
            double extra = 0;
            if (!boost.empty()) {
                auto it = boost.find(id);
                if (it != boost.end()) extra = it->second;
            }
            // The part of the score that is the same for each list. The length costs 0.001 per
            // byte, 0.02 for a 20-byte name, enough to put the shorter of two otherwise equal
            // names first.
            const double common = recency(now2001, mtimes[row]) + extra - 0.001 * static_cast<double>(length);
            for (std::size_t l = 0; l < lists.size(); ++l) {
                // The empty mask needs its own test, because every set of found words contains it.
                if (masks[l] == 0 || (found & masks[l]) != masks[l]) continue;
                double match = 0;
                // Adds the scores of this list's words only: one at the front and one at a later
                // word start give 15 + 9 = 24.
                for (std::uint64_t rest = masks[l]; rest != 0; rest &= rest - 1)
                    match += scores[std::countr_zero(rest)];
                tops[l].add({id, match + kindBoost(kinds[row], appBoosts[l]) + common});
            }
        }
        partResults[part].reserve(lists.size());
        for (const TopK& top : tops)
            partResults[part].push_back(top.sorted());
    };

    if (parts == 1) {
        searchPart(0);
    } else {
        ThreadPool::shared().parallelFor(parts, searchPart);
    }
    // Joined in part order, so the rows keep the order in which they were scanned, whichever
    // thread finished first.
    if (passing != nullptr) {
        for (const Rows& part : partPassing)
            passing->insert(passing->end(), part.begin(), part.end());
    }
    // A match among the best k overall is also among the best k of its part, so merging the parts'
    // short lists loses nothing.
    for (std::size_t l = 0; l < lists.size(); ++l) {
        TopK merged(k);
        for (const auto& part : partResults) {
            for (const Match& match : part[l])
                merged.add(match);
        }
        results[l] = merged.sorted();
    }
    return results;
}

} // namespace tarvello
