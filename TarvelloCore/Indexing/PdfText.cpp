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

// A document and the bytes it reads from without copying them (they outlive it).
struct OpenedDocument {
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<poppler::document> document;
};

// The document, unless it cannot be opened or is locked. The file is read here rather than
// by poppler, whose own open would wait for whatever writes to a pipe carrying the name.
// Poppler's complaints about damaged files are silenced: they are no news to the user.
std::optional<OpenedDocument> openDocument(const std::string& path) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(silence, nullptr); });
    std::optional<std::string> read = fileio::readRegularFileStart(path, static_cast<std::size_t>(maxFileSize) + 1);
    if (!read || read->empty() || static_cast<std::int64_t>(read->size()) > maxFileSize) return std::nullopt;
    OpenedDocument opened{std::make_unique<std::string>(std::move(*read)), nullptr};
    opened.document.reset(
        poppler::document::load_from_raw_data(opened.bytes->data(), static_cast<int>(opened.bytes->size())));
    if (!opened.document || opened.document->is_locked()) return std::nullopt;
    return opened;
}

std::string pageText(poppler::document& document, int index) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return {};
    auto bytes = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::string> text(const std::string& path, std::int64_t maxChars) {
    const std::optional<OpenedDocument> opened = openDocument(path);
    if (!opened) return std::nullopt;
    poppler::document* document = opened->document.get();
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
    const std::optional<OpenedDocument> opened = openDocument(path);
    if (!opened) return std::nullopt;
    poppler::document* document = opened->document.get();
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
