#pragma once
// Splitting the output of a child process into lines, as the toast and the
// Shortcuts listing read it.

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::OutputLines {

// Line breaks: line feed, carriage return (alone or before a line feed), vertical
// tab, form feed, U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t c);

// The lines of `text`, each trimmed of spaces and tabs (the Unicode space
// separators and the tab); lines that are then empty are dropped.
std::vector<std::string> trimmedLines(std::string_view text);

} // namespace tarvello::OutputLines
