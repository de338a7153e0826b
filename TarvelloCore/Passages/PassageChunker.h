#pragma once
// Cuts a document's text into overlapping passages of about 200 words.
//
// The text is normalised first: its words joined by single spaces, so white space at
// either end is dropped and every run of white space (line breaks included) becomes
// one space. Paragraph ends (a blank line), sentence ends (a word ending in ".", "!"
// or "?", closing quotes and brackets aside) and heading lines ("#" markers at the
// start of a line) survive only as marks on the words. A passage ends where possible
// at a paragraph end, else at a sentence end, between 170 and 230 words; the next
// one repeats its last 40 words. A window never ends inside a heading line unless the
// line leaves it no more words than that: then the heading is cut like text. A passage
// cut short by its byte bound is followed by one that starts within it or where it
// ended, repeating no more of its words than leave room for the next word, so no word is
// left between two passages (bar those the 40 + 20 cap drops). A run of text without
// white space longer than a passage (a paragraph of Chinese or Japanese) is cut into
// pieces that each fit one, after its sentences where it has them (see LongRuns), and
// the pieces count as words. Work and memory grow with the length of the text; no more
// than 60 passages are held at a time.

#include "Passages/PassageChunk.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvello::PassageChunker {

// Stored with every document: a document cut by another version is cut again.
// Version 1 left text out after a cut window and cut long headings into one-word
// windows; version 2 kept only the first 8 KB of a run of text without white space.
// Their documents are cut again once.
constexpr std::int64_t version = 3;
constexpr std::int64_t targetWords = 200;
constexpr double overlapFraction = 0.2;
constexpr std::int64_t boundarySlack = 30;
constexpr std::int64_t maxChunks = 60;
constexpr std::int64_t keepFirst = 40;
constexpr std::int64_t keepLast = 20;
constexpr std::int64_t snippetLength = 240;
// Bytes a passage's text and its snippet hold at most, whatever their characters: one
// letter with millions of combining marks is one character, and no row of the passage
// database, nor anything shown of it, may grow with it. A longer passage ends after its
// last whole word within the bound; no word is longer than the bound, as a longer run is
// cut into pieces that fit it.
constexpr std::size_t maxTextBytes = 8192;
constexpr std::size_t maxSnippetBytes = 2048;
// Bytes of a heading kept on a passage: a heading line of thousands of words is cut
// there, at the last whole UTF-8 sequence.
constexpr std::size_t maxHeadingBytes = 2048;

// (1-based page number, page text) pairs, in page order.
using Pages = std::vector<std::pair<std::int64_t, std::string>>;

// Passages of each page in turn (a window never spans two pages), without headings;
// offsets are relative to each page's own normalised text.
ChunkedText chunk(const Pages& pages);

// Passages of one text, with headings when asked.
ChunkedText chunk(const std::string& text, bool detectHeadings);

// The normalised form of a text, as passage offsets count it.
std::string normalized(const std::string& text);

} // namespace tarvello::PassageChunker
