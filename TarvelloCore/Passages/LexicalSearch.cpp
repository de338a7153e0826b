// Lexical passage search: the question's terms as an FTS5 expression, reciprocal-rank
// fusion of the plain and the widened lists (a lone list keeps its order), and each
// file's best passage.
#include "Passages/PassageSearch.h"

#include "Passages/PassageRanking.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"
#include "Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::PassageSearch {
namespace {

// A word or phrase as one FTS5 phrase of adjacent tokens. Tokens hold only letters,
// marks and digits, so nothing typed can reach FTS5 as syntax.
std::optional<std::string> clause(std::string_view term) {
    // A term without a single token, such as one of punctuation alone, gives no clause, and
    // matchExpression leaves it out.
    const auto parts = tokens(term);
    if (parts.empty()) return std::nullopt;
    // The quotes make the tokens one phrase that must stand side by side: "e-mail", whose hyphen
    // belongs to no token, is asked for as "e mail".
    std::string out = "\"";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ' ';
        out += parts[i].word;
    }
    return out + "\"";
}

bool hasDecimalDigit(std::string_view word) {
    // decodeAt moves i past the character it reads, so the loop has no step of its own. Digits of
    // other scripts count as well as 0 to 9.
    for (std::size_t i = 0; i < word.size();)
        if (u_charType(static_cast<UChar32>(text::decodeAt(word, i))) == U_DECIMAL_DIGIT_NUMBER) return true;
    return false;
}

// True for an empty word too; neighbours turns that away with its length test.
bool lettersAndNumbersOnly(std::string_view word) {
    const auto characters = text::graphemes(word);
    return std::all_of(characters.begin(), characters.end(),
                       [](const std::string& c) { return text::isLetterOrNumberCharacter(c); });
}

} // namespace

bool expansionAvailable(const WordNeighbours& source) {
    return source.isAvailable();
}

// Builds what boundedMatches counts and ranks. Words alone are joined by OR, so one of them is
// enough for a match; with phrases, every phrase must be there. Nothing comes back when no term
// holds a token.
std::optional<std::string> matchExpression(const std::vector<std::string>& words,
                                           const std::vector<std::string>& phrases) {
    std::vector<std::string> phraseClauses, wordClauses;
    for (const auto& phrase : phrases)
        if (auto c = clause(phrase)) phraseClauses.push_back(std::move(*c));
    for (const auto& word : words)
        if (auto c = clause(word)) wordClauses.push_back(std::move(*c));
    if (!phraseClauses.empty()) {
        std::vector<std::string> required;
        for (const auto& c : phraseClauses)
            required.push_back("(" + c + ")");
        // Any passage with the required phrases already satisfies this group, so it excludes
        // nothing; it is there so that the words add to the bm25 rank. Phrase "p q" with words a
        // and b gives ("p q") AND ("p q" OR "a" OR "b").
        std::vector<std::string> any = phraseClauses;
        any.insert(any.end(), wordClauses.begin(), wordClauses.end());
        return text::join(required, " AND ") + " AND (" + text::join(any, " OR ") + ")";
    }
    if (!wordClauses.empty()) return text::join(wordClauses, " OR ");
    return std::nullopt;
}

// Collects the widening words in the order of the question's words, each once and none that the
// question already holds.
std::vector<std::string> neighbours(const std::vector<std::string>& words, const WordNeighbours& source) {
    std::vector<std::string> out;
    if (!source.isAvailable()) return out;
    const std::unordered_set<std::string> question(words.begin(), words.end());
    for (const auto& word : words) {
        if (hasDecimalDigit(word)) continue;
        for (const auto& neighbour : source.neighbours(word, neighboursPerWord)) {
            // Written as a negation so that a distance that is not a number is turned away too.
            if (!(neighbour.distance < neighbourDistance)) continue;
            // Lowered before the tests below, so that spellings differing only in case count as
            // one word.
            std::string candidate = text::lower(neighbour.word);
            if (!lettersAndNumbersOnly(candidate) || text::graphemeCount(candidate) < 2) continue;
            if (question.count(candidate) || std::find(out.begin(), out.end(), candidate) != out.end())
                continue;
            out.push_back(std::move(candidate));
        }
    }
    return out;
}

LexicalLists lexicalLists(PassageStore& store, const QuestionTerms& terms, bool expand,
                          const WordNeighbours& source, std::int64_t commonPassages) {
    const auto matches = [&](const std::vector<std::string>& words, const std::vector<std::string>& phrases) {
        return boundedMatches(store, words, phrases, listLimit, commonPassages);
    };
    LexicalLists lists;
    lists.phrases = terms.phrases;
    lists.primary = matches(terms.words, terms.phrases);
    // The last condition keeps the phrases when no word could be searched for in their place.
    if (lists.primary.empty() && !terms.phrases.empty() && matchExpression(terms.words, {})) {
        // Nothing holds every phrase: fall back on the words, and say the answer is unsure.
        lists.primary = matches(terms.words, {});
        // Cleared so that the widened list below does not require the phrases either; search still
        // counts them in terms, where they came from.
        lists.phrases.clear();
        lists.phrasesDropped = true;
    }
    if (expand && !terms.words.empty()) {
        lists.expansionWords = neighbours(terms.words, source);
        if (!lists.expansionWords.empty()) {
            std::vector<std::string> widened = terms.words;
            widened.insert(widened.end(), lists.expansionWords.begin(), lists.expansionWords.end());
            // Holds the question's own words as well as the new ones, so a passage of the primary
            // list can appear here again and gain from both.
            lists.expanded = matches(widened, lists.phrases);
        }
    }
    return lists;
}

// Gathers the lists, scores and sorts their passages, loads the texts, judges confidence from the
// top few and leaves the choice per file to fileHits. Every early return leaves the result weak
// and without hits.
Result search(PassageStore& store, std::string_view text, int limit, bool expand,
              const WordNeighbours& source) {
    Result result;
    result.weak = true;
    const QuestionTerms terms = QuestionDetector::contentWords(text);
    if (terms.isEmpty() || limit < 1) return result;

    const LexicalLists lists = lexicalLists(store, terms, expand, source);
    result.expansionWords = lists.expansionWords;

    // Two lists are fused by reciprocal rank; a lone list keeps its own order (see
    // singleListRankConstant).
    const bool fused = !lists.expanded.empty();
    const double rankConstant = fused ? fusionConstant : singleListRankConstant;
    std::unordered_map<std::int64_t, double> scores;
    std::vector<std::int64_t> order; // identifiers in the order first scored
    for (const auto* list : {&lists.primary, &lists.expanded}) {
        for (std::size_t rank = 0; rank < list->size(); ++rank) {
            // A passage in both lists is added to order once but scored twice: first place in each
            // gives 2 / rankConstant.
            auto [it, added] = scores.try_emplace((*list)[rank], 0.0);
            it->second += 1.0 / (static_cast<double>(rank) + rankConstant);
            if (added) order.push_back((*list)[rank]);
        }
    }
    if (scores.empty()) return result;

    std::unordered_map<std::int64_t, StoredChunk> passages;
    for (auto& chunk : store.chunks(order))
        passages.emplace(chunk.id, std::move(chunk));

    // Confident when one of the top passages covers at least half the question's terms.
    std::sort(order.begin(), order.end(), ByScore{scores});
    bool weak = true;
    if (!lists.phrasesDropped) {
        // Half the terms, rounded up: two words and one phrase need (2 + 1 + 1) / 2 = 2, a single
        // word needs 1.
        const auto need = static_cast<std::int64_t>((terms.words.size() + terms.phrases.size() + 1) / 2);
        const std::size_t depth = std::min(order.size(), coverageDepth);
        for (std::size_t i = 0; i < depth; ++i) {
            auto it = passages.find(order[i]);
            // A passage whose text the store did not return cannot vouch for the answer, yet it
            // still uses up one place of the depth.
            if (it == passages.end()) continue;
            if (covered(it->second.text, terms.words, terms.phrases) >= need) {
                weak = false;
                break;
            }
        }
    }
    result.weak = weak;

    // Lets fileHits tell passages found by the question's own terms from those only the widening
    // words brought in.
    const std::unordered_set<std::int64_t> primary(lists.primary.begin(), lists.primary.end());
    result.hits = fileHits(order, passages, scores, terms, lists, primary, limit,
                           fused ? secondPassageWeight : singleListSecondPassageWeight);
    return result;
}

} // namespace tarvello::PassageSearch
