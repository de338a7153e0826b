#pragma once
// A known word offered as the correction of a misspelled one.

#include <cstdint>
#include <string>

namespace tarvello {

struct SpellingCandidate {
    std::string term;      // the known word
    std::int64_t docs = 0; // how common it is: names holding it, or full-text rows naming it

    friend bool operator==(const SpellingCandidate&, const SpellingCandidate&) = default;
};

} // namespace tarvello
