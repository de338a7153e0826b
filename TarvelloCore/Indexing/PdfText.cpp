#include "Indexing/PdfText.h"

#include "Support/FileIO.h"
#include "Support/Text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

namespace tarvello::PdfText {
namespace {

void silence(const std::string&, void*) {}

} // namespace

std::optional<std::string> text(const std::string& path, std::int64_t maxChars) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(silence, nullptr); });

    // Read here rather than by poppler, whose own open would wait for whatever writes to a pipe.
    const std::optional<std::string> bytes =
        fileio::readRegularFileStart(path, static_cast<std::size_t>(maxFileSize) + 1);
    if (!bytes || bytes->empty() || static_cast<std::int64_t>(bytes->size()) > maxFileSize)
        return std::nullopt;
    // The document reads from `bytes` without copying them; they outlive it.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
    if (!document || document->is_locked()) return std::nullopt;
    const int pages = std::min(document->pages(), maxPages);
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0));
    std::string collected;
    std::size_t characters = 0;
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        std::string pageText;
        if (page) {
            auto bytes = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
            pageText.assign(bytes.begin(), bytes.end());
        }
        pageText.push_back('\n');
        characters += text::graphemeCount(pageText); // every page follows a line feed: counts add up
        collected += pageText;
        if (characters >= limit) break;
    }
    std::string kept = text::graphemePrefix(collected, limit);
    std::string trimmed = text::trimWhitespaceAndNewlines(kept);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace tarvello::PdfText
