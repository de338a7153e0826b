// Spelling candidates of one file-index connection: whether the index knows a
// word, and the known words close to a misspelled one.
//
// With a name index attached the known words come from the names themselves,
// taken per first byte and cached (4 first bytes, each trusted for 600 s while the
// number of names has not drifted by more than a twentieth), so that a correction
// never scans the index. Lock order: `namesLock_` is released before `vocabLock_`
// is taken; under `vocabLock_` the name index is read (its own read lock).

#include "Index/FileIndex.h"

#include "Index/EditDistance.h"
#include "Index/FileIndexSearchState.h"
#include "Index/NameIndex.h"
#include "Index/TermMatch.h"
#include "Support/Text.h"

#include <algorithm>
#include <cstdlib>

namespace tarvello {

namespace {

constexpr double kVocabularySeconds = 600;
constexpr std::size_t kVocabularyEntries = 4;
// The letters most words begin with, cached before the first correction.
constexpr const char* kWarmLetters = "scpa";

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

std::string firstCharacter(std::string_view s) {
    if (s.empty()) return {};
    if (static_cast<unsigned char>(s.front()) < 0x80 &&
        (s.size() == 1 || static_cast<unsigned char>(s[1]) < 0x80)) {
        return std::string(1, s.front());
    }
    return text::graphemePrefix(s, 1);
}

struct Found {
    SpellingCandidate candidate;
    std::size_t distance = 0;
};

std::vector<SpellingCandidate> ranked(std::vector<Found> found) {
    // Nearest first, then the more common; equal ones by their text, so the order is fixed.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.candidate.docs != b.candidate.docs) return a.candidate.docs > b.candidate.docs;
        return a.candidate.term < b.candidate.term;
    });
    std::vector<SpellingCandidate> out;
    out.reserve(found.size());
    for (Found& f : found)
        out.push_back(std::move(f.candidate));
    return out;
}

} // namespace

bool FileIndex::hasTerm(std::string_view word) {
    const std::optional<std::string> expression = searchExpression({std::string(word)}, false, false);
    if (!expression) return false;
    // A word the search already found in many files is held; no need to expand it again.
    if (search_) {
        auto found = search_->breadth.find(text::lower(text::join(TermMatch::pieces(word), " ")));
        if (found != search_->breadth.end() && found->second.counted) return true;
    }
    try {
        Statement statement = prepared("SELECT 1 FROM fts WHERE fts MATCH ? LIMIT 1");
        statement.bind({*expression});
        const bool held = statement.step();
        while (statement.step()) {
        }
        return held;
    } catch (const IndexError&) {
        return false;
    }
}

std::vector<SpellingCandidate> FileIndex::similarTerms(std::string_view word, int maxDistance, Date now) {
    const std::string w = text::lower(word);
    const std::size_t length = text::graphemeCount(w);
    if (w.empty() || length <= 2 || maxDistance < 0) return {};
    const auto d = static_cast<std::size_t>(maxDistance);
    const std::string first = firstCharacter(w);
    std::vector<Found> found;

    if (std::shared_ptr<NameIndex> attached = names()) {
        const auto words = cachedVocabulary(*attached, first, now);
        for (const auto& [term, count] : *words) {
            if (term.empty() || term.compare(0, first.size(), first) != 0) continue;
            if (!isAscii(term) && firstCharacter(term) != first) continue;
            const std::size_t termLength = text::graphemeCount(term);
            if ((termLength > length ? termLength - length : length - termLength) > d) continue;
            if (term == w) continue;
            const std::size_t distance = EditDistance::damerau(w, term);
            if (distance <= d) found.push_back({{term, count}, distance});
        }
        return ranked(std::move(found));
    }

    // Without a name index: the full-text vocabulary of the name column, narrowed to
    // the first character and the length window.
    const std::u32string scalars = text::toUtf32(first);
    const char32_t firstScalar = scalars.empty() ? U'\0' : scalars.front();
    const char32_t next = firstScalar >= 0x10FFFF ? firstScalar : firstScalar + 1;
    try {
        Statement statement =
            prepared("SELECT term, doc FROM fts_vocab_col WHERE col = 'name' AND term >= ? AND "
                     "term < ? AND length(term) BETWEEN ? AND ?");
        statement.bind({first, text::fromCodePoint(next), static_cast<std::int64_t>(length) - maxDistance,
                        static_cast<std::int64_t>(length) + maxDistance});
        while (statement.step()) {
            std::string term = statement.text(0);
            if (term == w) continue;
            const std::size_t distance = EditDistance::damerau(w, term);
            if (distance <= d) found.push_back({{std::move(term), statement.integer(1)}, distance});
        }
    } catch (const IndexError&) {
        return {};
    }
    return ranked(std::move(found));
}

void FileIndex::prewarmSpelling(Date now) {
    std::shared_ptr<NameIndex> attached = names();
    if (!attached) return;
    for (const char* letter = kWarmLetters; *letter != '\0'; ++letter) {
        cachedVocabulary(*attached, std::string(1, *letter), now);
    }
}

std::vector<std::uint8_t> FileIndex::cachedVocabularyOrder() {
    std::lock_guard hold(vocabLock_);
    return vocabOrder_;
}

std::shared_ptr<const std::unordered_map<std::string, int>>
FileIndex::cachedVocabulary(const NameIndex& names, std::string_view character, Date now) {
    static const auto empty = std::make_shared<const std::unordered_map<std::string, int>>();
    if (character.empty()) return empty;
    const auto key = static_cast<std::uint8_t>(character.front());
    std::lock_guard hold(vocabLock_);
    const std::size_t current = names.count();
    auto moveToEnd = [&] {
        vocabOrder_.erase(std::remove(vocabOrder_.begin(), vocabOrder_.end(), key), vocabOrder_.end());
        vocabOrder_.push_back(key);
    };
    auto found = vocabCache_.find(key);
    if (found != vocabCache_.end()) {
        const VocabEntry& entry = found->second;
        const std::size_t drift = entry.count > current ? entry.count - current : current - entry.count;
        const bool steady = entry.count < 2 ? drift == 0 : drift * 20 <= entry.count;
        if (now.secondsSince(entry.built) < kVocabularySeconds && steady) {
            moveToEnd();
            return entry.words;
        }
        vocabCache_.erase(found);
    }
    auto words = std::make_shared<const std::unordered_map<std::string, int>>(names.vocabulary(key));
    moveToEnd();
    vocabCache_[key] = VocabEntry{now, current, words};
    while (vocabOrder_.size() > kVocabularyEntries) {
        vocabCache_.erase(vocabOrder_.front());
        vocabOrder_.erase(vocabOrder_.begin());
    }
    return words;
}

} // namespace tarvello
