#pragma once
// Matching search words against the words of a file's name and path the way the
// full-text index does: each word is cut into pieces of letters, marks and digits,
// folded to lower case without diacritics, and a word matches when its pieces occur
// as consecutive words of the text, the last one as a beginning.

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::TermMatch {

// The runs of Unicode scalars that are letters, marks or digits, as typed
// ("Q3-plan" → "Q3", "plan"; "!!!" → none).
std::vector<std::string> pieces(std::string_view word);

// The words of a text as the full-text index sees them: its pieces, each folded
// to lower case without diacritics ("Résumé_2024" → "resume", "2024"). Also the
// folded pieces of a typed word.
std::vector<std::string> foldedWords(std::string_view text);

// True when the folded pieces occur as consecutive words, the last as a beginning
// of its word and the others whole. No pieces never match.
bool matches(const std::vector<std::string>& words, const std::vector<std::string>& pieces);

} // namespace tarvello::TermMatch
