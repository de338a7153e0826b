#include "Passages/PassageChunker.h"

#include "Passages/LongRuns.h"
#include "Passages/Utf16.h"
#include "Support/Text.h"
#include "Support/Utf8Prefix.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <optional>

namespace tarvello::PassageChunker {
namespace {

// Words of a window: the target with its slack on either side; a text with fewer
// words than the longest window is one passage.
constexpr std::int64_t shortestWindow = targetWords - boundarySlack;
constexpr std::int64_t longestWindow = targetWords + boundarySlack;
constexpr std::int64_t overlapWords = static_cast<std::int64_t>(targetWords * overlapFraction);

struct Word {
    std::int64_t start = 0; // UTF-16 offsets in the normalised text
    std::int64_t end = 0;
    std::size_t startByte = 0; // the same stretch in its UTF-8 bytes
    std::size_t endByte = 0;
    bool paraEnd = false;
    bool sentenceEnd = false;
    bool isHeading = false;
    std::int64_t headingIndex = -1;
};

struct Scanned {
    std::string text;
    std::vector<Word> words;
    std::vector<std::string> headings;
};

// Closing quotes and brackets that may follow the full stop of a sentence.
bool isCloser(char32_t c) {
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u201D' || c == U'\u2019';
}

// Only these end a line; other vertical white space separates words like a space.
bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

class Scanner {
  public:
    explicit Scanner(bool detectHeadings) : detectHeadings_(detectHeadings) {}

    Scanned run(std::string_view input) {
        out_.text.reserve(input.size());
        for (std::size_t i = 0; i < input.size();) {
            const auto byte = static_cast<unsigned char>(input[i]);
            if (byte < 0x80) { // most text: no decoding, no property look-up
                ++i;
                const auto c = static_cast<char32_t>(byte);
                if (c == U' ' || (c >= U'\t' && c <= U'\r')) {
                    whiteSpace(c);
                    continue;
                }
                if (word_.empty()) beginWord(c);
                word_.push_back(c);
                out_.text.push_back(static_cast<char>(byte));
                length_ += 1;
                continue;
            }
            const char32_t c = text::decodeAt(input, i);
            if (text::isWhitespaceOrNewline(c)) {
                whiteSpace(c);
                continue;
            }
            if (word_.empty()) beginWord(c);
            word_.push_back(c);
            text::appendCodePoint(out_.text, c);
            length_ += utf16::units(c);
        }
        finishWord();
        if (headingLine_) flushHeading();
        return std::move(out_);
    }

  private:
    void whiteSpace(char32_t c) {
        finishWord();
        if (!isLineBreak(c)) return;
        ++newlines_;
        if (headingLine_) flushHeading();
        atLineStart_ = true;
    }

    void beginWord(char32_t first) {
        if (!out_.words.empty()) {
            if (newlines_ > 1) out_.words.back().paraEnd = true;
            out_.text.push_back(' ');
            length_ += 1;
        }
        if (detectHeadings_ && atLineStart_ && !headingLine_ && first == U'#') {
            flushHeading();
            if (!out_.words.empty()) out_.words.back().paraEnd = true;
            out_.headings.emplace_back();
            headingIndex_ = static_cast<std::int64_t>(out_.headings.size()) - 1;
            inHeading_ = true;
            headingLine_ = true;
        }
        wordStart_ = length_;
        wordStartByte_ = out_.text.size();
        atLineStart_ = false;
        newlines_ = 0;
    }

    void finishWord() {
        if (word_.empty()) return;
        std::size_t kept = word_.size();
        while (kept > 0 && isCloser(word_[kept - 1]))
            --kept;
        const bool sentenceEnd =
            kept > 0 && (word_[kept - 1] == U'.' || word_[kept - 1] == U'!' || word_[kept - 1] == U'?');
        if (inHeading_ && word_.find_first_not_of(U'#') != std::u32string::npos) addHeadingWord();
        Word word;
        word.start = wordStart_;
        word.end = length_;
        word.startByte = wordStartByte_;
        word.endByte = out_.text.size();
        word.sentenceEnd = sentenceEnd;
        word.isHeading = inHeading_;
        word.headingIndex = headingIndex_;
        if (word.endByte - word.startByte > maxTextBytes)
            addPieces(word);
        else
            out_.words.push_back(word);
        word_.clear();
    }

    // A word longer than a passage may be (a paragraph of a script written without
    // spaces) is taken as the pieces that each fit one: a passage ends at the end of a
    // piece, at a sentence's end where there is one, and the next starts there, so no
    // word is longer than a passage and every character reaches one. The pieces join
    // without a space; the word's marks stay on its last piece.
    void addPieces(const Word& whole) {
        const std::string_view run =
            std::string_view(out_.text).substr(whole.startByte, whole.endByte - whole.startByte);
        std::size_t from = 0;
        std::int64_t unit = whole.start;
        for (const std::size_t end : LongRuns::pieceEnds(run, maxTextBytes)) {
            Word piece = whole;
            piece.startByte = whole.startByte + from;
            piece.endByte = whole.startByte + end;
            piece.start = unit;
            unit += utf16::length(run.substr(from, end - from));
            piece.end = unit;
            piece.sentenceEnd = end == run.size() && whole.sentenceEnd;
            out_.words.push_back(piece);
            from = end;
        }
    }

    // A heading's words joined by spaces; words past its byte bound are not kept at all,
    // so a heading line of any length costs no more than the bound.
    void addHeadingWord() {
        if (pending_.size() > maxHeadingBytes) return;
        if (hasPending_) pending_.push_back(' ');
        pending_.append(out_.text, wordStartByte_, std::string::npos);
        hasPending_ = true;
    }

    // Ends an open heading line: its words (markers aside) become the heading's text.
    void flushHeading() {
        inHeading_ = false;
        if (hasPending_ && headingIndex_ >= 0)
            out_.headings[static_cast<std::size_t>(headingIndex_)] =
                text::bytePrefix(pending_, maxHeadingBytes);
        pending_.clear();
        hasPending_ = false;
        headingLine_ = false;
    }

    const bool detectHeadings_;
    Scanned out_;
    std::u32string word_;
    std::int64_t wordStart_ = 0;
    std::size_t wordStartByte_ = 0;
    std::int64_t length_ = 0;
    bool inHeading_ = false;
    std::int64_t headingIndex_ = -1;
    std::string pending_;
    bool hasPending_ = false;
    bool atLineStart_ = true;
    bool headingLine_ = false;
    int newlines_ = 0;
};

bool onlyNumberSigns(std::string_view word) {
    return !word.empty() && word.find_first_not_of('#') == std::string_view::npos;
}

// A line that starts with "#" directly followed by other characters ("#include",
// "#hashtag") is no heading: only a marker of number signs followed by white space
// makes one. Afterwards every word points at the last real heading above it.
void keepRealHeadings(Scanned& scanned) {
    auto& words = scanned.words;
    for (std::size_t i = 0; i < words.size();) {
        if (!words[i].isHeading) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < words.size() && words[runEnd].isHeading &&
               words[runEnd].headingIndex == words[i].headingIndex)
            ++runEnd;
        // The marker is the line's first word, whole: a long one stands as several pieces,
        // which join without a space.
        const Word& first = words[i];
        std::size_t markerEnd = first.endByte;
        for (std::size_t k = i + 1; k < runEnd && words[k].startByte == markerEnd; ++k)
            markerEnd = words[k].endByte;
        std::string_view marker(scanned.text.data() + first.startByte, markerEnd - first.startByte);
        if (!onlyNumberSigns(marker))
            for (std::size_t k = i; k < runEnd; ++k)
                words[k].isHeading = false;
        i = runEnd;
    }
    std::int64_t current = -1;
    for (Word& word : words) {
        if (word.isHeading) current = word.headingIndex;
        word.headingIndex = current;
    }
}

// The end (exclusive word index) of the window that starts at `from`, with at least
// `longestWindow + 1` words left: the paragraph end closest to the target, else the
// closest sentence end (at equal distance the shorter window), else the target itself.
// Heading words never end a window, unless the words before them are no more than the
// overlap: a heading that long is cut like text, so that every window holds more words
// than the next one repeats and the windows move on through a heading of any length.
std::size_t chooseEnd(const std::vector<Word>& words, std::size_t from) {
    const auto target = static_cast<std::int64_t>(from) + targetWords;
    std::optional<std::int64_t> paragraph;
    std::optional<std::int64_t> sentence;
    auto closer = [target](std::int64_t e, const std::optional<std::int64_t>& kept) {
        return !kept || std::llabs(e - target) < std::llabs(*kept - target);
    };
    for (auto e = static_cast<std::int64_t>(from) + shortestWindow;
         e <= static_cast<std::int64_t>(from) + longestWindow; ++e) {
        const Word& last = words[static_cast<std::size_t>(e - 1)];
        if (last.isHeading) continue;
        if (last.paraEnd) {
            if (closer(e, paragraph)) paragraph = e;
        } else if (last.sentenceEnd) {
            if (closer(e, sentence)) sentence = e;
        }
    }
    if (paragraph) return static_cast<std::size_t>(*paragraph);
    if (sentence) return static_cast<std::size_t>(*sentence);
    for (auto e = static_cast<std::size_t>(target); e > from + static_cast<std::size_t>(overlapWords); --e)
        if (!words[e - 1].isHeading) return e;
    return static_cast<std::size_t>(target);
}

// The passage's text and offsets for the words [start, end), within `maxTextBytes`: up
// to the last word that ends within the bound (the first always does, as no word is
// longer). Gives the end (exclusive) of the words the passage holds: the next window
// starts from there, so that the words a cut drops are in the next passage.
std::size_t cutText(PassageChunk& chunk, const Scanned& scanned, std::size_t start, std::size_t end) {
    const auto& words = scanned.words;
    const std::size_t from = words[start].startByte;
    chunk.start = words[start].start;
    std::size_t last = end - 1;
    while (last > start && words[last].endByte - from > maxTextBytes)
        --last;
    chunk.end = words[last].end;
    chunk.text = scanned.text.substr(from, words[last].endByte - from);
    return last + 1;
}

// Where the window after a passage of the words [start, held) starts: it repeats the
// passage's last `overlapWords` words (a passage of no more moves on by one word), but
// only as many as leave room beside them for the first word the passage did not hold.
// Every passage so ends further on than the one before: a long word after a cut is not
// followed by passages that all stop before it.
std::size_t nextStart(const std::vector<Word>& words, std::size_t start, std::size_t held) {
    const auto overlap = static_cast<std::size_t>(overlapWords);
    std::size_t next = held > start + overlap ? held - overlap : start + 1;
    while (next < held && words[held].endByte - words[next].startByte > maxTextBytes)
        ++next;
    return next;
}

// The passages a document keeps while it is cut: its first `keepFirst` and the last
// `keepLast` of the rest, so that a long document never holds more than `maxChunks`
// passages at a time. `total` counts every passage made.
struct Kept {
    std::vector<PassageChunk> first;
    std::deque<PassageChunk> last;
    std::int64_t total = 0;

    void add(PassageChunk chunk) {
        ++total;
        if (first.size() < static_cast<std::size_t>(keepFirst)) {
            first.push_back(std::move(chunk));
            return;
        }
        last.push_back(std::move(chunk));
        if (last.size() > static_cast<std::size_t>(maxChunks - keepFirst)) last.pop_front();
    }
};

// Adds the passages of one text to `kept`, numbered on from those it holds.
void chunkOne(const std::string& input, std::optional<std::int64_t> page, bool detectHeadings, Kept& kept) {
    Scanned scanned = Scanner(detectHeadings).run(input);
    if (detectHeadings) keepRealHeadings(scanned);
    const auto& words = scanned.words;
    if (words.empty()) return;

    const std::size_t count = words.size();
    std::size_t start = 0;
    while (true) {
        const std::size_t end =
            count - start <= static_cast<std::size_t>(longestWindow) ? count : chooseEnd(words, start);
        PassageChunk chunk;
        chunk.seq = kept.total;
        chunk.page = page;
        const std::size_t held = cutText(chunk, scanned, start, end);
        if (detectHeadings) {
            const std::int64_t index = words[(start + held - 1) / 2].headingIndex;
            if (index >= 0 && index < static_cast<std::int64_t>(scanned.headings.size()) &&
                !scanned.headings[static_cast<std::size_t>(index)].empty())
                chunk.heading = scanned.headings[static_cast<std::size_t>(index)];
        }
        chunk.snippet =
            std::string(text::bytePrefix(text::graphemePrefix(chunk.text, snippetLength), maxSnippetBytes));
        kept.add(std::move(chunk));
        if (held >= count) break;
        start = nextStart(words, start, held);
    }
}

// A document keeps at most 60 passages: its first 40 and its last 20, numbered again.
ChunkedText cap(Kept kept) {
    ChunkedText result;
    result.chunks = std::move(kept.first);
    std::move(kept.last.begin(), kept.last.end(), std::back_inserter(result.chunks));
    if (kept.total <= maxChunks) return result;
    result.truncated = true;
    for (std::size_t i = 0; i < result.chunks.size(); ++i)
        result.chunks[i].seq = static_cast<std::int64_t>(i);
    return result;
}

} // namespace

ChunkedText chunk(const Pages& pages) {
    Kept kept;
    for (const auto& [page, pageText] : pages)
        chunkOne(pageText, page, false, kept);
    return cap(std::move(kept));
}

ChunkedText chunk(const std::string& input, bool detectHeadings) {
    Kept kept;
    chunkOne(input, std::nullopt, detectHeadings, kept);
    return cap(std::move(kept));
}

std::string normalized(const std::string& input) {
    return Scanner(false).run(input).text;
}

} // namespace tarvello::PassageChunker
