#pragma once
// Tells a question about the contents of the user's files from an ordinary search, and
// takes from a question the words and quoted phrases that passage search looks for.
// Pure functions over any text; lengths count characters (grapheme clusters).

#include "Passages/QuestionTerms.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::QuestionDetector {

// A leading or trailing "?", a question word followed by more words, an opener such as
// "is there" or "did i" with more than two words, or more than five words without a
// query-language filter.
bool isQuestion(std::string_view text);

// The trimmed text begins with "?": the user asked for a question search.
bool forced(std::string_view text);

// The words and quoted phrases to search for: the question's wording ("where did i
// write about", "what is"), filters such as "kind:pdf", stop words and one-letter words
// are dropped; numbers stay.
QuestionTerms contentWords(std::string_view text);

// The text cut into runs of letters, marks and numbers; a comma, hyphen or full stop
// between two digits stays inside its token ("3.14", "1,000", "2024-05-01"). Case is kept.
std::vector<std::string> rawTokens(std::string_view text);

} // namespace tarvello::QuestionDetector
