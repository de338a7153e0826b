#pragma once
// The extractors the engine hands to its scans: documents read under the crash and hang
// guard when contents are indexed, or no text at all when they are not.

#include "Indexing/ContentExtractor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class ExtractionGuard;

// Reads PDF and office documents under the extraction guard with a time limit, so a
// document that hangs or crashed an earlier reading yields no text; every other file is
// read directly.
class GuardedExtractor final : public ContentExtractor {
  public:
    GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail, double timeout);
    std::optional<std::string> text(const std::string& path, const std::string& ext,
                                    std::int64_t size) const override;
    static bool isGuarded(const std::string& ext);

  private:
    std::shared_ptr<const ContentExtractor> inner_; // shared: an abandoned reading may outlive a scan
    ExtractionGuard& guardrail_;
    double timeout_;
};

// Reads nothing: the extractor while document contents are not indexed.
class NoContent final : public ContentExtractor {
  public:
    std::optional<std::string> text(const std::string&, const std::string&, std::int64_t) const override {
        return std::nullopt;
    }
};

} // namespace tarvello
