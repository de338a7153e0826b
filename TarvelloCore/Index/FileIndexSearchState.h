#pragma once
// What the search side of one file-index connection keeps between calls: its
// bounds, the display names of applications, which words are broad, and the
// name-index scans, usage boosts and whole words of the current state of the index.
// Used by one thread at a time, like the connection.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameMatch.h"
#include "Platform/AppDisplayNames.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvello {

struct FileIndex::SearchState {
    SearchBounds bounds;

    std::shared_ptr<const AppDisplayNames> displayNames;
    struct DisplayName {
        double modified = 0; // the record's modification time when the name was read
        std::optional<std::string> name;
    };
    std::unordered_map<std::string, DisplayName> displayCache;

    // Whether a word (its pieces joined with spaces, lower-cased) is broad, and
    // when that was found. `counted` is set when the full-text index was seen to
    // hold it in more files than the bound (and not merely its first letters).
    struct Breadth {
        bool broad = false;
        bool counted = false;
        Date checked;
    };
    std::unordered_map<std::string, Breadth> breadth;

    // The state of the index the memo below belongs to.
    struct Version {
        std::int64_t dataVersion = -1; // changes committed by other connections
        std::int64_t ownChanges = -1;  // rows this connection changed
        const NameIndex* names = nullptr;
        std::size_t nameCount = 0;
        friend bool operator==(const Version&, const Version&) = default;
    };
    Version version;
    Date memoStarted;
    struct Scan {
        int limit = 0;
        std::vector<NameMatch> matches;
    };
    std::unordered_map<std::string, Scan> scans;
    // The rows that served recent scans of several words: the same words typed
    // further are looked for among them only. Most recent last.
    struct Narrowing {
        std::string kind;
        std::vector<std::string> words; // folded, as typed in order
        std::size_t tolerance = 0;      // how many words a row could miss
        NameIndex::Rows rows;
    };
    std::vector<Narrowing> narrowing;
    std::optional<std::unordered_map<std::int64_t, double>> usage;
    // Whether a word (folded) is begun by no other word of the index, and whether the
    // list of the index's words that tells is there (WholeWordPhrases.cpp).
    std::unordered_map<std::string, bool> wholeWords;
    enum class WordList { notMade, made, unavailable } wordList = WordList::notMade;
};

} // namespace tarvello
