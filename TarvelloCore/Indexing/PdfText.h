#pragma once
// Text of the first pages of a PDF document.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello::PdfText {

constexpr int maxPages = 3;
// The largest PDF read at all, in bytes.
constexpr std::int64_t maxFileSize = 60'000'000;

// The text of the first three pages, each followed by a line feed, collected
// until it holds `maxChars` characters; cut to `maxChars`, trimmed; nothing when
// the file cannot be opened or holds no text. Only a regular file of at most
// `maxFileSize` bytes is read: a pipe or device carrying the name is refused
// without waiting for it.
std::optional<std::string> text(const std::string& path, std::int64_t maxChars);

} // namespace tarvello::PdfText
