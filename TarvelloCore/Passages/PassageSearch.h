#pragma once
// Finds the best passage of each document for a question typed into the panel.
//
// Lexical search turns the question's content words and quoted phrases into an FTS5
// expression of quoted letter-and-digit tokens (typed text never reaches FTS5 as
// syntax), optionally widens it with neighbouring words, fuses the ranked lists by
// reciprocal rank, keeps each file's best passage and cuts an excerpt around the
// matched words. The excerpt tools (tokens, light stems, coverage) serve the hybrid
// search too. Positions are UTF-16 code units, ranges half-open; nothing here throws:
// a failing store reads as an empty answer.

#include "Passages/QuestionTerms.h"
#include "Passages/WordNeighbours.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class Embedder;
class PassageStore;

namespace PassageSearch {

// Most passage identifiers per full-text list.
constexpr std::int64_t listLimit = 100;
// A word or phrase found in more passages than this is common: ranking all its matches
// by bm25 would cost too much (see boundedMatches).
constexpr std::int64_t commonClausePassages = 4000;
// The constant of reciprocal-rank fusion: position r adds 1 / (r + 60).
constexpr double fusionConstant = 60;
// Top passages examined for the confidence test.
constexpr std::size_t coverageDepth = 40;
// Weight of a file's second-best passage in its score, where two or more lists are fused.
constexpr double secondPassageWeight = 0.1;

// With one list there is nothing to fuse, and reciprocal rank with the constant 60
// would leave its ranks nearly equal (1/60 against 1/65 five places down): a file's
// second passage, at a tenth of its share, would lift a file of two passages that each
// hold one question word over the file whose one passage holds them all and ranks far
// above them. So a lone list scores position r by 1 / (r + 1), and a second passage
// adds a share too small to bridge the gap between two neighbouring positions: files
// are in the order of their best passages.
constexpr double singleListRankConstant = 1;
constexpr double singleListSecondPassageWeight = 0.005;

namespace detail {
constexpr bool secondPassageNeverBridgesARank() {
    for (std::int64_t r = 1; r + 1 < listLimit; ++r) {
        const double above = 1.0 / (static_cast<double>(r - 1) + singleListRankConstant);
        const double best = 1.0 / (static_cast<double>(r) + singleListRankConstant);
        const double second = 1.0 / (static_cast<double>(r + 1) + singleListRankConstant);
        if (!(best + singleListSecondPassageWeight * second < above)) return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::secondPassageNeverBridgesARank());
// Neighbours asked per word, and the cosine distance below which one is taken.
constexpr int neighboursPerWord = 4;
constexpr double neighbourDistance = 0.85;
// UTF-16 units of an excerpt.
constexpr std::int64_t excerptLength = 200;
// Nearest passages by vector taken into the hybrid fusion.
constexpr std::int64_t denseNeighbours = 50;
// The best cosine from which a hybrid answer is confident: with a passage covering at
// least half of the question's terms, and without one.
constexpr float denseWeakCosine = 0.80f;
constexpr float denseSureCosine = 0.82f;

// A half-open range of UTF-16 units.
struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// One file's best passage.
struct Hit {
    std::string path;
    double score = 0;              // the file's fused score, higher is better
    std::string passage;           // the excerpt, at most 200 UTF-16 units
    std::vector<Range> highlights; // matched spans of `passage`, by start
    bool goesOn = false;           // the passage goes on after the excerpt
    std::optional<std::int64_t> page;
    std::optional<std::string> heading;
    // The passage was found only through the expansion words.
    bool fromExpansion = false;
    // The passage's offsets in its document's normalised text.
    std::int64_t chunkStart = 0;
    std::int64_t chunkEnd = 0;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct Result {
    std::vector<Hit> hits; // best first, at most one per file
    // No confident answer: nothing found, the phrases had to be dropped, or no top
    // passage covers enough of the question.
    bool weak = false;
    std::vector<std::string> expansionWords;
    friend bool operator==(const Result&, const Result&) = default;
};

// The ranked full-text lists of a question.
struct LexicalLists {
    std::vector<std::int64_t> primary;  // by the question's own terms, best first
    std::vector<std::int64_t> expanded; // by the terms and the expansion words; empty without expansion
    std::vector<std::string> expansionWords;
    std::vector<std::string> phrases; // the phrases the lists were built with
    // The question had phrases that nothing matched, and the lists were built without them.
    bool phrasesDropped = false;
    friend bool operator==(const LexicalLists&, const LexicalLists&) = default;
};

struct Token {
    std::string word; // lower case
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const Token&, const Token&) = default;
};

struct Excerpt {
    std::string text;
    std::vector<Range> highlights; // relative to the excerpt's start
    bool goesOn = false;           // the passage goes on after the excerpt
    friend bool operator==(const Excerpt&, const Excerpt&) = default;
};

// MARK: Lexical search

// Whether `neighbours` can widen questions.
bool expansionAvailable(const WordNeighbours& neighbours);

// The best passage of at most `limit` files for the question `text`.
Result search(PassageStore& store, std::string_view text, int limit, bool expand,
              const WordNeighbours& neighbours);

// `commonPassages`: see boundedMatches (tests lower it).
LexicalLists lexicalLists(PassageStore& store, const QuestionTerms& terms, bool expand,
                          const WordNeighbours& neighbours,
                          std::int64_t commonPassages = commonClausePassages);

// The passages of the expression of `words` and `phrases`, best first, at most `limit`.
// When the expression matches at most `commonPassages` passages per clause (always so
// when no word or phrase matches more than `commonPassages`), this is exactly the store's
// bm25 list of the whole expression. Otherwise some clause is common, and the list
// holds: the passages of the rare words (those matching at most `commonPassages`) in the
// bm25 order of the rare words alone, every phrase still required; then passages holding
// every word and phrase; then the other matches; the last two newest first. Each listed
// passage matches the expression, none twice.
std::vector<std::int64_t> boundedMatches(PassageStore& store, const std::vector<std::string>& words,
                                         const std::vector<std::string>& phrases, std::int64_t limit,
                                         std::int64_t commonPassages);

// The FTS5 expression of the words and phrases, each a quoted clause of its tokens;
// nothing when no clause has a token. With phrases, every phrase must match and the
// words only rank: (p1) AND (p2) AND (p1 OR p2 OR w1 OR w2).
std::optional<std::string> matchExpression(const std::vector<std::string>& words,
                                           const std::vector<std::string>& phrases);

// Related words for the question words, filtered: no digits in the word asked, closer
// than the distance limit, letters and numbers only, at least two characters, neither a
// question word nor already taken.
std::vector<std::string> neighbours(const std::vector<std::string>& words, const WordNeighbours& source);

// MARK: Hybrid search

// The lexical lists fused with the passages nearest to the question's vector, each
// file's best passage, and a `weak` flag that also asks for a close vector: the best
// cosine must reach `weakCosine` when a top passage covers half the terms, and the
// larger threshold otherwise. Gives exactly what `search` gives whenever the model has
// no stored vectors, makes no vector for the question or one of another length.
Result searchHybrid(PassageStore& store, std::string_view text, Embedder& embedder, int limit, bool expand,
                    float weakCosine, float sureCosine, const WordNeighbours& neighbours);

// MARK: Excerpts

// The runs of letters, marks and digits of the text, lower-cased, with their ranges.
std::vector<Token> tokens(std::string_view text);

// Folds a common English ending: -ies to -y, -ing, -ed, -es and a final -s (not -ss).
std::string lightStem(std::string_view word);

// How many of the words (by light stem, or a shared prefix of five characters between
// stems of six or more) and phrases (literally, ignoring case) the text covers.
std::int64_t covered(std::string_view text, const std::vector<std::string>& words,
                     const std::vector<std::string>& phrases);

// The densest window of at most `length` units around the matched words, expansion
// words and phrases, cut back to whole words, with the ranges to highlight.
Excerpt excerpt(std::string_view text, const std::vector<std::string>& words,
                const std::vector<std::string>& expansion, const std::vector<std::string>& phrases,
                std::int64_t length);

} // namespace PassageSearch
} // namespace tarvello
