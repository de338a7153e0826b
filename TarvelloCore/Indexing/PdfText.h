#pragma once
// Text of the first pages of a PDF document.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvello::PdfText {

constexpr int maxPages = 3;
// The most pages one reading of pages may ask for.
constexpr int maxPageLimit = 10'000;
// The largest PDF read at all, in bytes.
constexpr std::int64_t maxFileSize = 60'000'000;

// The text of the first three pages, each followed by a line feed, collected
// until it holds `maxChars` characters; cut to `maxChars`, trimmed; nothing when
// the file cannot be opened or holds no text. Only a regular file of at most
// `maxFileSize` bytes is read: a pipe or device carrying the name is refused
// without waiting for it.
std::optional<std::string> text(const std::string& path, std::int64_t maxChars);

// (1-based page number, page text) pairs.
using Pages = std::vector<std::pair<std::int64_t, std::string>>;

// The text of each page, page by page: at most `pageLimit` pages, each trimmed, empty
// pages left out (the others keep their true numbers), stopping after the page that
// brings the character count to `maxChars` (that page is kept whole). Nothing when
// the file cannot be opened or is locked; an empty list when no page has text.
std::optional<Pages> pages(const std::string& path, int pageLimit, std::int64_t maxChars);

} // namespace tarvello::PdfText
