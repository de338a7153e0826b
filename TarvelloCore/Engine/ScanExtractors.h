#pragma once
// The extractors the engine hands to its scans: documents read under the crash and hang
// guard when contents are indexed, or no text at all when they are not.

#include "Indexing/ContentExtractor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class ExtractionGuard;
class ReaderProcess;

// Reads PDF, office and RTF documents under the extraction guard with a time limit, so a
// document that hangs or crashed an earlier reading yields no text; every other file is
// read directly. With a reader process, they are read in it: their readers cannot be
// interrupted, so a document that keeps one busy is ended by ending that process, and
// nothing of the reading runs on past its limit.
class GuardedExtractor final : public ContentExtractor {
  public:
    struct Options {
        // Reads the guarded documents outside the program; none: on a thread of this process.
        std::shared_ptr<const ReaderProcess> reader;
        // Characters kept of a document read outside, and the largest RTF file read there
        // (the standard extractor's).
        std::int64_t maxChars = 6000;
        std::int64_t maxFileSize = 4'000'000;
        // Answers true once the reading in progress is to be given up (the scan is
        // stopped, the program is on its way out); such a reading blames nobody.
        std::function<bool()> stopRequested;
    };

    GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail, double timeout);
    GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail,
                     double timeout, Options options);
    std::optional<std::string> text(const std::string& path, const std::string& ext,
                                    std::int64_t size) const override;
    // Guarded, and read in the reader process when there is one.
    static bool isGuarded(const std::string& ext);

  private:
    std::shared_ptr<const ContentExtractor> inner_; // shared: an abandoned reading may outlive a scan
    ExtractionGuard& guardrail_;
    double timeout_;
    Options options_;
};

// Reads nothing: the extractor while document contents are not indexed.
class NoContent final : public ContentExtractor {
  public:
    std::optional<std::string> text(const std::string&, const std::string&, std::int64_t) const override {
        return std::nullopt;
    }
};

} // namespace tarvello
