// Whole words in place of prefix phrases.
//
// A typed word is looked for as the beginning of a word: "invoice" also finds
// "invoices". For such a prefix phrase the full-text index copies and merges the
// match lists of every word with that beginning before it reads a single match, and
// does so again in every statement that holds the phrase. When the index holds no
// other word that begins with the typed one, the phrase of the word itself has the
// same matches at the same positions, so the same relevance, and its list is read in
// place. Whether a word is begun by no other word is read from the index's list of
// its words, one row per occurrence ("fts_vocab_instance"), whose first row after a
// word is found without reading that word's matches, as a count of them would. The
// answers are kept with the other memos of the current state of the index.
//
// Only pieces of ASCII letters and digits are looked up: the index keeps its words
// folded as its tokenizer folds them, and for these the fold is lower-casing alone.

#include "Index/FileIndex.h"

#include "Index/FileIndexSearchState.h"
#include "Index/SearchRows.h"

#include <optional>

namespace tarvello {

namespace {

// Words are compared byte by byte: every longer word that begins with a word lies
// between the word followed by byte 1 and the word followed by byte 0xFF, which no
// UTF-8 text holds.
constexpr const char* kLongerWord = "SELECT 1 FROM fts_vocab_instance WHERE term >= ? AND term < ? LIMIT 1";
// An index made before the list was part of the schema, opened for reading alone: the
// same list, for this connection only.
constexpr const char* kConnectionWordList =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_vocab_instance USING fts5vocab(main, fts, 'instance')";

// The piece as the index holds it, when it is plain ASCII letters and digits.
std::optional<std::string> asciiWord(const std::string& piece) {
    std::string word;
    word.reserve(piece.size());
    for (char c : piece) {
        if (c >= 'A' && c <= 'Z') {
            word.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    if (word.empty()) return std::nullopt;
    return word;
}

} // namespace

std::string FileIndex::searchPhrase(const std::vector<std::string>& pieces) {
    const std::optional<std::string> last = pieces.empty() ? std::nullopt : asciiWord(pieces.back());
    if (!last) return SearchRows::prefixPhrase(pieces);
    SearchState& state = searchState();
    auto found = state.wholeWords.find(*last);
    if (found == state.wholeWords.end()) {
        found = state.wholeWords.emplace(*last, beginsNoOtherWord(*last)).first;
    }
    return found->second ? SearchRows::wholePhrase(pieces) : SearchRows::prefixPhrase(pieces);
}

bool FileIndex::beginsNoOtherWord(const std::string& word) {
    SearchState& state = searchState();
    if (state.wordList == SearchState::WordList::unavailable) return false;
    std::string from = word;
    from.push_back('\x01');
    std::string to = word;
    to.push_back('\xff');
    auto lookUp = [&] {
        Statement statement = prepared(kLongerWord);
        statement.bind({from, to});
        return !statement.step();
    };
    try {
        if (state.wordList == SearchState::WordList::notMade) {
            // The schema's list, or this connection's own.
            try {
                const bool whole = lookUp();
                state.wordList = SearchState::WordList::made;
                return whole;
            } catch (const IndexError&) {
                state.wordList = SearchState::WordList::unavailable;
                execute(kConnectionWordList);
                state.wordList = SearchState::WordList::made;
            }
        }
        return lookUp();
    } catch (const IndexError&) {
        // The prefix phrase is always right.
        return false;
    }
}

std::optional<std::string> FileIndex::searchExpression(const std::vector<std::string>& words, bool any,
                                                       bool nameOnly) {
    return matchExpression(words, any, nameOnly,
                           [this](const std::vector<std::string>& pieces) { return searchPhrase(pieces); });
}

} // namespace tarvello
