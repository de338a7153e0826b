#pragma once
// The standard content extractor: plain text and source code, RTF, PDF and
// office documents. Files that look like keys, passwords or credentials are never read.

#include "Indexing/ContentExtractor.h"

#include <set>
#include <string>

namespace tarvello {

class DefaultExtractor final : public ContentExtractor {
  public:
    // Text kept: characters for PDF, RTF and office documents, bytes read for plain text.
    std::int64_t maxBytes = 6000;
    // The largest RTF or plain-text file read at all.
    std::int64_t maxFileSize = 4'000'000;

    static constexpr std::int64_t maxPdfSize = 60'000'000;
    static constexpr std::int64_t maxOfficeSize = 80'000'000;

    DefaultExtractor() = default;
    DefaultExtractor(std::int64_t maxBytes, std::int64_t maxFileSize)
        : maxBytes(maxBytes), maxFileSize(maxFileSize) {}

    std::optional<std::string> text(const std::string& path, const std::string& ext,
                                    std::int64_t size) const override;

    // True when the name (last path component) or extension looks like a key,
    // password or credential file, whose content must never be read.
    static bool isSecretFile(const std::string& name, const std::string& ext);

    // Extensions read as plain text: the text and code kinds and a few more.
    static const std::set<std::string>& textExtensions();
};

} // namespace tarvello
