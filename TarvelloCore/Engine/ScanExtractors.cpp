#include "Engine/ScanExtractors.h"

#include "Indexing/ExtractionGuard.h"
#include "Indexing/OfficeText.h"

#include <utility>

namespace tarvello {

GuardedExtractor::GuardedExtractor(std::shared_ptr<const ContentExtractor> inner, ExtractionGuard& guardrail,
                                   double timeout)
    : inner_(std::move(inner)), guardrail_(guardrail), timeout_(timeout) {}

bool GuardedExtractor::isGuarded(const std::string& ext) {
    return ext == "pdf" || OfficeText::extensions().count(ext) > 0;
}

std::optional<std::string> GuardedExtractor::text(const std::string& path, const std::string& ext,
                                                  std::int64_t size) const {
    if (!isGuarded(ext)) return inner_->text(path, ext, size);
    return guardrail_.run(path, timeout_, [inner = inner_, path, ext, size] { return inner->text(path, ext, size); });
}

} // namespace tarvello
