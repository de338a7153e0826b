#pragma once
// Which documents take part in question search, and their text: PDF page by page,
// RTF, office files and plain text, through the readers that indexing uses. Nothing
// here reports to the user: a document that cannot be read gives nothing.

#include "Passages/PassageChunk.h"
#include "Passages/PassageChunker.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tarvello::PassageText {

// The raw text of one document: `pages` for PDFs, `text` for every other kind.
struct Read {
    std::optional<std::string> text;
    std::optional<PassageChunker::Pages> pages;

    friend bool operator==(const Read&, const Read&) = default;
};

// Most characters read from one document.
constexpr std::int64_t maxChars = 400'000;
constexpr int maxPdfPages = 400;
// Larger files are not read at all (judged on the size the file index recorded).
constexpr std::int64_t maxPdfSize = 60'000'000;
constexpr std::int64_t maxOfficeSize = 80'000'000;
constexpr std::int64_t maxRtfSize = 20'000'000;
constexpr std::int64_t maxPlainTextSize = 2'000'000;
// A zero byte among the first this many bytes marks a plain-text file as binary.
constexpr std::size_t binaryProbeBytes = 4096;

// The 16 lower-case extensions that take part: pdf, txt, md, markdown, rtf, rst,
// org, adoc, tex, docx, doc, odt, pptx, odp, xlsx, ods.
const std::set<std::string>& extensions();
bool isEligible(const std::string& ext);

// Whether the document at `path` with extension `ext` (any case) and recorded `size` is
// read at all: eligible, within the size limit of its kind, and not looking like a key
// or a credential.
bool mayRead(const std::string& path, const std::string& ext, std::int64_t size);

// The text of the document at `path` with extension `ext` (any case) and recorded
// `size`, at most `maxChars` characters (a PDF page that crosses the limit is kept
// whole). Files that look like keys or credentials are never opened.
std::optional<Read> read(const std::string& path, const std::string& ext, std::int64_t size,
                         std::int64_t maxChars);

// The document's passages; nothing when it is not eligible, cannot be read or has no words.
std::optional<ChunkedText> chunks(const std::string& path, const std::string& ext, std::int64_t size);
// The passages of a PDF's pages read elsewhere; nothing when they hold no words.
std::optional<ChunkedText> chunks(const PassageChunker::Pages& pages);
// The passages of a document's text read elsewhere (as `read` gives it), with headings;
// nothing when it holds no words.
std::optional<ChunkedText> chunks(const std::string& text);

} // namespace tarvello::PassageText
