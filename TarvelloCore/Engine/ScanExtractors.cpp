/*
 * Sends ordinary files straight to the wrapped extractor and guarded ones through the
 * ExtractionGuard. The guarded reading happens in the reader process if there is one, otherwise in
 * the wrapped extractor, and the stop request is handed along either way.
 */
#include "Engine/ScanExtractors.h"

#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderProcess.h"

#include <utility>

namespace tarvello {

GuardedExtractor::GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail,
                                   double timeout)
    : GuardedExtractor(std::move(inner), guardrail, timeout, Options()) {}

GuardedExtractor::GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail,
                                   double timeout, Options options)
    : inner_(std::move(inner)), guardrail_(guardrail), timeout_(timeout), options_(std::move(options)) {}

bool GuardedExtractor::isGuarded(const std::string& ext) {
    return ReaderProcess::readsOutside(ext);
}

std::optional<std::string> GuardedExtractor::text(const std::string& path, const std::string& ext,
                                                  std::int64_t size) const {
    if (!isGuarded(ext)) return inner_->text(path, ext, size);
    if (options_.stopRequested && options_.stopRequested()) return std::nullopt; // not worth starting
    // Here the time limit goes to the reader process; in the call below it goes to the guard.
    if (options_.reader)
        return guardrail_.runReading(path, [&] {
            return options_.reader->read(path, ext, size, options_.maxChars, options_.maxFileSize, timeout_,
                                         options_.stopRequested);
        });
    // The lambda owns copies of the extractor pointer and the strings, since an abandoned reading
    // may still use them after this call returns.
    return guardrail_.run(
        path, timeout_, [inner = inner_, path, ext, size] { return inner->text(path, ext, size); },
        options_.stopRequested);
}

} // namespace tarvello
