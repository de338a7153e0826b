#pragma once
// Word splitting shared by the file index, the quick tools and meaning search.

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::words {

// The words of a text: each a maximal run of letters or numbers (marks stay with
// their letter); every other character separates and empty pieces are dropped.
std::vector<std::string> split(std::string_view s);

// Splits camel case ("reportFinal" → "report Final", "HTMLParser" → "HTML Parser")
// and turns "_", "-", "." and "/" into spaces.
std::string spaced(std::string_view s);

// Turns only "_", "-", "." and "/" into spaces.
std::string unsplit(std::string_view s);

} // namespace tarvello::words
