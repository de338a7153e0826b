/*
 * Turns a document reading into a flat list of string arguments, and carries such a list out. One
 * side builds it with request or pagesRequest; serve picks the kind by the count and the first
 * word, parses the numbers strictly, and writes the text to the stream. Pages travel with their
 * length in front, so line feeds or digits inside a page cannot be taken for a heading. The order
 * of arguments in the two builders and the indexes used by serve and servePages must change
 * together.
 */
#include "Indexing/ReaderHelper.h"

#include "Indexing/DefaultExtractor.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace tarvello::ReaderHelper {
namespace {

// from_chars has to stop at the very end of the text, so "12x", " 12", "-1" and an empty string
// all give nothing, as does a value too large for 64 bits.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
}

int servePages(const std::vector<std::string>& arguments, std::ostream& out) {
    const std::optional<std::int64_t> pageLimit = number(arguments[1]);
    const std::optional<std::int64_t> maxChars = number(arguments[2]);
    // Checking the page limit here keeps the cast to int below in range.
    if (!pageLimit || *pageLimit > PdfText::maxPageLimit || !maxChars || arguments[3].empty())
        return badRequest;
    const std::optional<PdfText::Pages> pages =
        PdfText::pages(arguments[3], static_cast<int>(*pageLimit), *maxChars);
    if (!pages || pages->empty()) return withoutText;
    out << encodePages(*pages);
    out.flush();
    // Tested after the flush, so text that could not be written is not reported as delivered.
    return out ? withText : withoutText;
}

} // namespace

std::vector<std::string> request(const std::string& path, const std::string& ext, std::int64_t size,
                                 std::int64_t maxChars, std::int64_t maxFileSize) {
    return {"text", ext, std::to_string(size), std::to_string(maxChars), std::to_string(maxFileSize), path};
}

std::vector<std::string> pagesRequest(const std::string& path, int pageLimit, std::int64_t maxChars) {
    return {"pages", std::to_string(pageLimit), std::to_string(maxChars), path};
}

std::string encodePages(const PdfText::Pages& pages) {
    std::string out;
    for (const auto& [number, text] : pages) {
        // The size counts bytes, not characters: page 3 holding "é" is written as "3 2\n" and its
        // two bytes, and the next heading follows directly.
        out += std::to_string(number) + ' ' + std::to_string(text.size()) + '\n';
        out += text;
    }
    return out;
}

std::optional<PdfText::Pages> decodePages(std::string_view bytes) {
    PdfText::Pages pages;
    while (!bytes.empty()) {
        const std::size_t lineEnd = bytes.find('\n');
        if (lineEnd == std::string_view::npos) break; // a heading cut short
        const std::string_view line = bytes.substr(0, lineEnd);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::optional<std::int64_t> page = number(line.substr(0, space));
        const std::optional<std::int64_t> size = number(line.substr(space + 1));
        if (!page || *page < 1 || !size) return std::nullopt;
        bytes.remove_prefix(lineEnd + 1);
        // With the heading "12 3081" and only 3000 bytes left, page 12 is dropped and the pages
        // before it are returned.
        if (static_cast<std::uint64_t>(*size) > bytes.size()) break; // a page cut short
        pages.emplace_back(*page, std::string(bytes.substr(0, static_cast<std::size_t>(*size))));
        bytes.remove_prefix(static_cast<std::size_t>(*size));
    }
    return pages;
}

int serve(const std::vector<std::string>& arguments, std::ostream& out) {
    if (arguments.size() == 4 && arguments[0] == "pages") return servePages(arguments, out);
    if (arguments.size() != 6 || arguments[0] != "text") return badRequest;
    const std::optional<std::int64_t> size = number(arguments[2]);
    const std::optional<std::int64_t> maxChars = number(arguments[3]);
    const std::optional<std::int64_t> maxFileSize = number(arguments[4]);
    if (!size || !maxChars || !maxFileSize || arguments[5].empty()) return badRequest;
    const DefaultExtractor extractor(*maxChars, *maxFileSize);
    const std::optional<std::string> text = extractor.text(arguments[5], arguments[1], *size);
    if (!text) return withoutText;
    out << *text;
    out.flush();
    return out ? withText : withoutText;
}

} // namespace tarvello::ReaderHelper
