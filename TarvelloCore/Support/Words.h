#pragma once
// Word splitting shared by the file index, the quick tools and meaning search.

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::words {

// The words of a text: each a maximal run of user-perceived characters that are
// letters or numbers (judged by their first scalar, so marks stay with their letter);
// every other character separates and empty pieces are dropped.
// "report_2024 (final).pdf" → "report", "2024", "final", "pdf".
std::vector<std::string> split(std::string_view s);

// Puts one space before an upper-case character that directly follows a lower-case
// one in the input (camel case) and turns each "_", "-", "." and "/" into a space;
// everything else is copied unchanged. "MyReport-final.txt" → "My Report final txt",
// "iPhone" → "i Phone"; "HTMLParser" stays as it is.
std::string spaced(std::string_view s);

// Turns only "_", "-", "." and "/" into spaces ("MyReport-final.txt" → "MyReport final txt").
std::string unsplit(std::string_view s);

} // namespace tarvello::words
