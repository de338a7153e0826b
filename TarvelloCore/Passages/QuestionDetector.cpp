/*
 * Judges whether typed text is a question and draws from it the words and phrases to search for.
 * isQuestion and contentWords each start from the raw input and do not depend on each other, so
 * they can be called in either order. contentWords takes out quoted phrases, drops filters,
 * removes one opening wording and splits the rest into tokens, from which stopwords are left out.
 * Phrases and words both go through rawTokens, so they are split alike. The word lists are lower
 * case and constant, so input is lowered before it is compared with them.
 */
#include "Passages/QuestionDetector.h"

#include "Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace tarvello::QuestionDetector {
namespace {

using WordSet = std::unordered_set<std::string_view>;

// The set holds views of string literals, which live as long as the program, so no view can
// dangle. The same goes for the other lists here.
const WordSet& whWords() {
    static const WordSet set = {"what", "which", "where", "when", "who", "whom", "whose", "why", "how"};
    return set;
}

// The filter keys of the query language.
const WordSet& filterKeys() {
    // Keys are compared exactly, so the caller must have lowered the piece: "Kind:pdf" would not
    // match.
    static const WordSet set = {"kind",     "type",    "ext",   "in",    "name",
                                "modified", "changed", "after", "since", "before"};
    return set;
}

// Used by isQuestion only. Wordings such as "where is" are not needed here, because a first word
// from whWords has settled the answer by then.
constexpr std::array<std::string_view, 15> openers = {"is there",
                                                      "are there",
                                                      "do i have",
                                                      "did i",
                                                      "have i",
                                                      "can i find",
                                                      "find the file",
                                                      "find the document",
                                                      "find the note",
                                                      "find me the file",
                                                      "find me the document",
                                                      "find a file",
                                                      "find a document",
                                                      "show me the file",
                                                      "show me where"};

// The wordings a question starts with, longest first, so that a longer wording wins
// over a shorter one it begins with ("is there a" before "is there"); equal lengths
// keep the order written here.
const std::vector<std::string_view>& frames() {
    // The order shows in "where did i write down the rent": if the shorter "where did i write"
    // won, "down" would be left over, and as it is no stopword it would become a search word.
    static const std::vector<std::string_view> sorted = [] {
        std::vector<std::string_view> list = {"which file contains",
                                              "which file has",
                                              "which file mentions",
                                              "which files contain",
                                              "which file talks about",
                                              "which file is about",
                                              "which document contains",
                                              "which document mentions",
                                              "which document has",
                                              "which one mentions",
                                              "which note mentions",
                                              "which note has",
                                              "which file",
                                              "which document",
                                              "which note",
                                              "where did i write about",
                                              "where did i write down",
                                              "where did i write",
                                              "where did i mention",
                                              "where did i put",
                                              "where did i save",
                                              "where did i note",
                                              "where is",
                                              "where was",
                                              "where are",
                                              "find the file that mentions",
                                              "find the file that has",
                                              "find the file that contains",
                                              "find the file that",
                                              "find the file where",
                                              "find the file with",
                                              "find the document that",
                                              "find the document where",
                                              "find the note that",
                                              "find the note about",
                                              "find me the file that",
                                              "find a file that",
                                              "what is",
                                              "what are",
                                              "what was",
                                              "what were",
                                              "what does",
                                              "what did",
                                              "how do i",
                                              "how did i",
                                              "how can i",
                                              "how to",
                                              "how does",
                                              "how many",
                                              "how much",
                                              "who is",
                                              "who was",
                                              "when did i",
                                              "when is",
                                              "when was",
                                              "is there a",
                                              "is there",
                                              "are there",
                                              "do i have a",
                                              "do i have"};
        // All entries are ASCII: their byte length is their length in characters.
        std::stable_sort(list.begin(), list.end(),
                         [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
        return list;
    }();
    return sorted;
}

const WordSet& stopwords() {
    // Applied to unquoted words only; a quoted phrase keeps its stopwords. Most words of the
    // opening wordings are listed too, so a question phrased in a way that `frames` does not know
    // still loses them.
    static const WordSet set = {
        "the",   "a",       "an",    "of",       "to",        "for",      "in",        "on",        "at",
        "by",    "with",    "from",  "and",      "or",        "how",      "do",        "does",      "did",
        "i",     "my",      "me",    "we",       "our",       "you",      "your",      "their",     "its",
        "is",    "are",     "was",   "were",     "be",        "been",     "being",     "am",        "that",
        "this",  "these",   "those", "what",     "which",     "who",      "whom",      "whose",     "when",
        "where", "why",     "still", "can",      "should",    "would",    "could",     "will",      "may",
        "might", "about",   "after", "before",   "up",        "out",      "into",      "as",        "it",
        "get",   "make",    "sure",  "someone",  "something", "have",     "has",       "had",       "there",
        "any",   "some",    "all",   "file",     "files",     "document", "documents", "note",      "notes",
        "find",  "show",    "tell",  "contains", "contain",   "mention",  "mentions",  "mentioned", "write",
        "wrote", "written", "than",  "then",     "if",        "not",      "no",        "but",       "so",
        "just",  "he",      "she",   "they",     "his",       "her",      "him",       "them",      "also",
        "very",  "over",    "under", "one",      "ones",      "say",      "says",      "said"};
    return set;
}

// Covers the decimal digits of every script, but not characters such as a superscript two or a
// half sign, which Unicode files under other numbers.
bool isDecimalDigit(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Letters, marks and numbers: the alphanumeric set.
bool isAlphanumeric(char32_t c) {
    // Marks are included because an accent may be a code point of its own: "e" followed by a
    // combining acute would otherwise end the token in the middle of a word.
    return text::isLetterOrNumber(c) || text::isMark(c);
}

// Symbols are not punctuation in Unicode's categories, so the signs in "$5" and "c++" survive
// trimPunctuation.
bool isPunctuation(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

// Only the ends are trimmed, so the apostrophe in "don't" stays. A piece made of punctuation alone
// comes back empty, and the caller has to drop it.
std::string trimPunctuation(std::string_view piece) {
    const std::u32string scalars = text::toUtf32(piece);
    std::size_t begin = 0, end = scalars.size();
    while (begin < end && isPunctuation(scalars[begin]))
        ++begin;
    while (end > begin && isPunctuation(scalars[end - 1]))
        --end;
    return text::fromUtf32(std::u32string_view(scalars).substr(begin, end - begin));
}

// Matches whole words: "is there" fits "is there" and "is there rain" but not "is therefore". The
// words must be separated by single spaces, which the callers ensure by joining them.
bool beginsWithWording(std::string_view text, std::string_view wording) {
    return text == wording || (text.size() > wording.size() && text.substr(0, wording.size()) == wording &&
                               text[wording.size()] == ' ');
}

// "key:value" with a known filter key before the first colon. With `needsValue` the
// colon must not be the last character either ("kind:" is no filter then).
bool isFilter(std::string_view piece, bool needsValue) {
    // Only the text before the first colon counts: "kind:pdf" is a filter, "note:milk" and ":pdf"
    // are not. A bare "kind:" is one only without `needsValue`, so contentWords drops it while
    // isQuestion does not see a filter in it.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (needsValue && colon + 1 == piece.size()) return false;
    return filterKeys().count(piece.substr(0, colon)) > 0;
}

bool hasDecimalDigit(std::string_view word) {
    // decodeAt moves `i` past the character it reads, which is why the loop has no step of its
    // own.
    for (std::size_t i = 0; i < word.size();)
        if (isDecimalDigit(text::decodeAt(word, i))) return true;
    return false;
}

// Keeps the order of first appearance. The search is linear, which is enough for the few words of
// a question.
template <class T> void appendOnce(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

} // namespace

std::vector<std::string> rawTokens(std::string_view input) {
    const std::u32string scalars = text::toUtf32(input);
    std::vector<std::string> tokens;
    std::u32string current;
    auto flush = [&] {
        // Several separators in a row flush an empty token, which is skipped here, so callers
        // never get an empty string.
        if (!current.empty()) tokens.push_back(text::fromUtf32(current));
        current.clear();
    };
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (isAlphanumeric(c)) {
            current.push_back(c);
        } else if ((c == U',' || c == U'-' || c == U'.') && i > 0 && i + 1 < scalars.size() &&
                   isDecimalDigit(scalars[i - 1]) && isDecimalDigit(scalars[i + 1])) {
            // A comma, hyphen or dot stays only between two decimal digits: "1,250.75" and "10-12"
            // are one token each, while "v2.x" gives "v2" and "x" and the dot of "3." is lost. The
            // neighbours are checked first because `i - 1` would wrap around at the start of the
            // text.
            current.push_back(c);
        } else {
            flush();
        }
    }
    // Text that ends in a letter or digit has no separator after it, so its last token is still
    // pending here.
    flush();
    return tokens;
}

bool forced(std::string_view input) {
    const std::string trimmed = text::trimWhitespaceAndNewlines(input);
    // The emptiness test comes first because front() on an empty string is undefined.
    return !trimmed.empty() && trimmed.front() == '?';
}

bool isQuestion(std::string_view input) {
    const std::string trimmed = text::trimWhitespaceAndNewlines(input);
    if (trimmed.empty()) return false;
    // A question mark at either end decides at once, whatever the words or filters; even a lone
    // "?" counts.
    if (trimmed.front() == '?' || trimmed.back() == '?') return true;

    const std::string lowered = text::lower(trimmed);
    const std::vector<std::string> pieces = text::splitOnWhitespace(lowered);
    std::vector<std::string> words;
    for (const auto& piece : pieces) {
        // Words are counted without loose punctuation, so "rent - april" has two. The untrimmed
        // pieces are kept for the filter test, which needs the colon where it was typed.
        std::string word = trimPunctuation(piece);
        if (!word.empty()) words.push_back(std::move(word));
    }
    if (words.empty()) return false;
    const bool hasFilter = std::any_of(pieces.begin(), pieces.end(),
                                       [](const std::string& piece) { return isFilter(piece, true); });

    // A question word needs at least one more word: "what now" passes, "what" alone goes on and
    // fails the tests below. A filter does not matter here.
    if (words.size() >= 2 && whWords().count(words.front())) return true;
    const std::string joined = text::join(words, " ");
    // The count includes the words of the opener itself: "is there" has two and is no question,
    // "is there milk" has three and is one.
    for (std::string_view opener : openers)
        if (beginsWithWording(joined, opener)) return words.size() > 2;
    // Longer input without a filter is taken as a sentence: "notes from the garden club meeting"
    // has six words and passes, but with "kind:pdf" added it does not.
    return !hasFilter && words.size() > 5;
}

QuestionTerms contentWords(std::string_view input) {
    std::string trimmed = text::trimWhitespaceAndNewlines(input);
    std::size_t questionMarks = 0;
    // Leading question marks, which `forced` looks for, are removed before the text is split; any
    // at the end are dropped later by rawTokens as separators.
    while (questionMarks < trimmed.size() && trimmed[questionMarks] == '?')
        ++questionMarks;
    // Working on whole characters lets a curly quote, several bytes long in UTF-8, be compared in
    // one step.
    const std::vector<std::string> characters =
        text::graphemes(std::string_view(trimmed).substr(questionMarks));

    // Quoted phrases come out whole; the rest of the text goes on without them.
    QuestionTerms terms;
    std::string rest;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& c = characters[i];
        // A straight quote is closed by a straight one, an opening curly quote by the closing
        // curly one; the two kinds do not pair with each other. Any other character has no closer
        // and is copied.
        const char* closer = c == "\"" ? "\"" : (c == "\u201C" ? "\u201D" : nullptr);
        if (closer == nullptr) {
            rest += c;
            continue;
        }
        std::size_t close = i + 1;
        while (close < characters.size() && characters[close] != closer)
            ++close;
        // Only the quote itself is given up; the scan resumes right after it, so in a text with a
        // lone inch mark followed by a phrase in curly quotes the phrase is still found.
        if (close == characters.size()) {
            rest += c; // no closing quote: an ordinary character
            continue;
        }
        std::string inside;
        for (std::size_t k = i + 1; k < close; ++k)
            inside += characters[k];
        // A phrase is lowered and split like the rest, then joined by single spaces: "Oak-Door!"
        // becomes "oak door". Filters are not recognised inside quotes, and a pair of quotes
        // around nothing but punctuation adds no phrase.
        const auto tokens = rawTokens(text::lower(text::trimWhitespaceAndNewlines(inside)));
        if (!tokens.empty()) terms.phrases.push_back(text::join(tokens, " "));
        // The space keeps the neighbours of a phrase apart; without it red"oak"door would leave
        // the single word "reddoor".
        rest += ' ';
        // The loop's own step then moves past the closing quote, so that it is not taken for an
        // opening one.
        i = close;
    }

    // Filters go before the wordings are tried, so "kind:pdf where is the lease" still starts with
    // "where is" when the loop below looks at it.
    std::vector<std::string> kept;
    for (auto& piece : text::splitOnWhitespace(text::trimWhitespaceAndNewlines(text::lower(rest))))
        if (!isFilter(piece, false)) kept.push_back(std::move(piece));
    std::string joined = text::join(kept, " ");
    // At most one wording is removed, the longest that fits. Punctuation is not trimmed here, so
    // "what is: rent" fits none, and "what" and "is" fall to the stopwords instead.
    for (std::string_view frame : frames()) {
        if (beginsWithWording(joined, frame)) {
            joined.erase(0, frame.size());
            break;
        }
    }

    for (auto& token : rawTokens(joined)) {
        const bool keep =
            hasDecimalDigit(token) || (text::graphemeCount(token) >= 2 && !stopwords().count(token));
        if (keep) appendOnce(terms.words, std::move(token));
    }
    // Repeats are removed only now, when phrases are in their final form: "Oak Door" and "oak
    // door" count as one.
    std::vector<std::string> phrases;
    for (auto& phrase : terms.phrases)
        appendOnce(phrases, std::move(phrase));
    terms.phrases = std::move(phrases);
    // Both lists may be empty: "what is it" loses its opening wording, and "it" is a stopword.
    return terms;
}

} // namespace tarvello::QuestionDetector
