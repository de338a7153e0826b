#pragma once
// Turns one file into the text the index stores for it, or into nothing.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

class ContentExtractor {
  public:
    virtual ~ContentExtractor() = default;
    // `path`: the file; `ext`: its extension in lower case; `size`: its size in
    // bytes as the walk found it. Never fails: every refusal is nothing.
    virtual std::optional<std::string> text(const std::string& path, const std::string& ext,
                                            std::int64_t size) const = 0;
};

} // namespace tarvello
