#pragma once
// The edit distance behind spelling corrections.

#include <cstddef>
#include <string_view>

namespace tarvello::EditDistance {

// The optimal-string-alignment distance of two texts, counted in user-perceived
// characters: insertions, deletions, substitutions and swaps of two neighbouring
// characters cost 1 each, and no substring is edited twice. Characters are
// compared exactly (case and accents count).
std::size_t damerau(std::string_view a, std::string_view b);

} // namespace tarvello::EditDistance
