// Hostile document and question text: the chunker, the question terms and the excerpt
// must end on any input, keep their offsets inside the text and write valid UTF-8; the
// chunker's passages leave no character out. The seeds include runs without white space
// longer than a passage, so that inputs that long are tried.
#include "Passages/PassageChunker.h"
#include "Passages/PassageSearch.h"
#include "Passages/QuestionDetector.h"
#include "Passages/Utf16.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unicode/utf8.h>

namespace {

void requireUtf8(std::string_view s) {
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) std::abort();
    }
}

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvello;
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string normal = PassageChunker::normalized(input);
    requireUtf8(normal);
    const ChunkedText chunks = PassageChunker::chunk(input, true);
    require(chunks.chunks.size() <= static_cast<std::size_t>(PassageChunker::maxChunks));
    // Every character is in a passage, bar those the cap to the first 40 and last 20 drops.
    require(chunks.chunks.empty() == normal.empty());
    if (!chunks.chunks.empty())
        require(chunks.chunks.front().start == 0 && chunks.chunks.back().end == utf16::length(normal));
    for (std::size_t i = 0; i < chunks.chunks.size(); ++i) {
        const PassageChunk& chunk = chunks.chunks[i];
        requireUtf8(chunk.text);
        require(chunk.start >= 0 && chunk.start < chunk.end);
        require(utf16::slice(normal, chunk.start, chunk.end) == chunk.text);
        require(chunk.text.size() <= PassageChunker::maxTextBytes);
        require(chunk.snippet.size() <= PassageChunker::maxSnippetBytes);
        if (chunk.heading) requireUtf8(*chunk.heading);
        if (chunk.heading) require(chunk.heading->size() <= PassageChunker::maxHeadingBytes);
        // Every passage moves on from the one before it and leaves nothing between them but
        // the space between two words.
        if (i > 0) require(chunk.start > chunks.chunks[i - 1].start && chunk.end > chunks.chunks[i - 1].end);
        if (i > 0 && !(chunks.truncated && i == static_cast<std::size_t>(PassageChunker::keepFirst)))
            require(chunk.start <= chunks.chunks[i - 1].end + 1);
    }

    QuestionDetector::isQuestion(input);
    const QuestionTerms terms = QuestionDetector::contentWords(input);
    if (auto expression = PassageSearch::matchExpression(terms.words, terms.phrases)) {
        requireUtf8(*expression);
        // Only quotes, parentheses, the two operators and tokens: no other syntax.
        for (char c : *expression)
            require(c != '*' && c != ':' && c != '^' && c != '+' && c != '{');
    }

    // Passages reach the excerpt as the chunker wrote them: normalised, valid UTF-8.
    const auto excerpt = PassageSearch::excerpt(normal, terms.words, {}, terms.phrases, 200);
    requireUtf8(excerpt.text);
    const std::int64_t length = utf16::length(excerpt.text);
    require(length <= 200);
    for (const auto& range : excerpt.highlights)
        require(range.start >= 0 && range.start <= range.end && range.end <= length);
    PassageSearch::covered(normal, terms.words, terms.phrases);
    return 0;
}
