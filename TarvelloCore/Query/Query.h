#pragma once
// A parsed panel query: the words to look for and the filters written into the text.

#include "Query/FileKind.h"
#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {

struct Query {
    std::vector<std::string> terms;            // at most 10, each at most 64 characters
    std::optional<FileKind> kind;
    std::set<std::string> extensions;          // lower case, no dots
    std::optional<std::string> folder;         // the "in" filter as typed
    std::optional<Date> modifiedAfter;
    std::optional<Date> modifiedBefore;
    std::string raw;                           // the text as typed
    std::optional<std::string> kindWord;       // the kind word as typed
    bool matchAny = false;                     // terms are alternatives ("OR")
    bool nameOnly = false;                     // terms match names only ("name:")
    std::vector<std::string> excluded;         // "-word", without the dash
    std::optional<std::int64_t> minSize;
    std::optional<std::int64_t> maxSize;
    bool exact = false;                        // explicit syntax: loosening leaves it as typed

    // No terms, kind, extensions, folder, dates or sizes.
    bool isEmpty() const;

    friend bool operator==(const Query&, const Query&) = default;
};

} // namespace tarvello
