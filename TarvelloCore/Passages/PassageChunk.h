#pragma once
// One passage of a document, and the passages of one document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

struct PassageChunk {
    // Position in the document's final list, from 0.
    std::int64_t seq = 0;
    // UTF-16 offsets into the normalised text of the passage's page (PDF) or of the
    // whole document; `text` is exactly that stretch.
    std::int64_t start = 0;
    std::int64_t end = 0;
    // 1-based PDF page; absent for every other kind of document.
    std::optional<std::int64_t> page;
    // The heading in force at the passage's middle word, within 2048 bytes; absent when
    // none or empty.
    std::optional<std::string> heading;
    // The first 240 characters (grapheme clusters) of `text`, within 2048 bytes.
    std::string snippet;
    // At most 8192 bytes (see PassageChunker).
    std::string text;

    friend bool operator==(const PassageChunk&, const PassageChunk&) = default;
};

struct ChunkedText {
    std::vector<PassageChunk> chunks;
    // The document made more than 60 passages and only the first 40 and the last 20 were kept.
    bool truncated = false;

    friend bool operator==(const ChunkedText&, const ChunkedText&) = default;
};

} // namespace tarvello
