#pragma once
// Cuts a run of text without white space that is longer than a passage may be (a
// paragraph of Chinese or Japanese, which need no spaces between words; a letter with
// thousands of combining marks) into pieces that each fit one. The passage windows take
// the pieces as words, so every character of the run reaches a passage.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarvello::LongRuns {

// The byte offsets where the pieces of `run` (valid UTF-8) end, in order, the last being
// its size; a run that fits is one piece. Each piece holds at most `maxBytes` bytes (at
// least 4) and ends, where it can, after the last sentence within the bound: sentence
// punctuation ("。", "！", "？", ".", "!", "?" and the like), with the closing quotes and
// brackets after it; an ASCII full stop, question or exclamation mark followed at once by
// an ASCII letter or digit ("3.14", "example.com") ends none. Without one it ends at the
// last grapheme cluster boundary within the bound, and inside a cluster longer than the
// bound at the last whole character. Work grows with the length of the run.
std::vector<std::size_t> pieceEnds(std::string_view run, std::size_t maxBytes);

} // namespace tarvello::LongRuns
