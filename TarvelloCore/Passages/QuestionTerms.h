#pragma once
// What passage search looks for in a question: its content words and quoted phrases.

#include <string>
#include <vector>

namespace tarvello {

struct QuestionTerms {
    // Content words outside quotes, lower case, in order of first occurrence, without duplicates.
    std::vector<std::string> words;
    // Quoted phrases, lower case, tokens joined by single spaces, first occurrence first.
    std::vector<std::string> phrases;

    bool isEmpty() const { return words.empty() && phrases.empty(); }
    friend bool operator==(const QuestionTerms&, const QuestionTerms&) = default;
};

} // namespace tarvello
