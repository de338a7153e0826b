#pragma once
// A passage read back from the passage store, with its document's path and its text.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

struct StoredChunk {
    std::int64_t id = 0; // the passage identifier: full-text row id and vector key
    std::string path;
    std::int64_t seq = 0;
    std::int64_t start = 0; // UTF-16 offsets, as PassageChunk keeps them
    std::int64_t end = 0;
    std::optional<std::int64_t> page;
    std::optional<std::string> heading;
    std::string snippet;
    std::string text;

    friend bool operator==(const StoredChunk&, const StoredChunk&) = default;
};

} // namespace tarvello
