#include "Indexing/PdfText.h"

#include "Support/Text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

namespace tarvello::PdfText {
namespace {

void silence(const std::string&, void*) {}

// The document, unless it cannot be opened or is locked. Poppler's complaints about
// damaged files are silenced: they are no news to the user.
std::unique_ptr<poppler::document> openDocument(const std::string& path) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(silence, nullptr); });
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document || document->is_locked()) return nullptr;
    return document;
}

std::string pageText(poppler::document& document, int index) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return {};
    auto bytes = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::string> text(const std::string& path, std::int64_t maxChars) {
    std::unique_ptr<poppler::document> document = openDocument(path);
    if (!document) return std::nullopt;
    const int pages = std::min(document->pages(), maxPages);
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0));
    std::string collected;
    std::size_t characters = 0;
    for (int i = 0; i < pages; ++i) {
        std::string page = pageText(*document, i);
        page.push_back('\n');
        characters += text::graphemeCount(page); // every page follows a line feed: counts add up
        collected += page;
        if (characters >= limit) break;
    }
    std::string kept = text::graphemePrefix(collected, limit);
    std::string trimmed = text::trimWhitespaceAndNewlines(kept);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<Pages> pages(const std::string& path, int pageLimit, std::int64_t maxChars) {
    std::unique_ptr<poppler::document> document = openDocument(path);
    if (!document) return std::nullopt;
    const int count = std::min(document->pages(), pageLimit);
    Pages out;
    std::int64_t characters = 0;
    for (int i = 0; i < count; ++i) {
        std::string trimmed = text::trimWhitespaceAndNewlines(pageText(*document, i));
        if (trimmed.empty()) continue;
        characters += static_cast<std::int64_t>(text::graphemeCount(trimmed));
        out.emplace_back(i + 1, std::move(trimmed));
        if (characters >= maxChars) break;
    }
    return out;
}

} // namespace tarvello::PdfText
