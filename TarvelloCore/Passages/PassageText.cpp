/*
 * Decides by extension, name and recorded size whether a document takes part in question search,
 * reads it with the reader for its kind and has PassageChunker cut the text into passages. The
 * overload of chunks that takes a path calls read, which asks mayRead before any file is opened.
 * PDFs come back as pages and all other kinds as one string, and the two other overloads of chunks
 * take one shape each. Refusals, failed reads and results without passages all end as an empty
 * optional.
 */
#include "Passages/PassageText.h"

#include "Indexing/DefaultExtractor.h"
#include "Indexing/OfficeText.h"
#include "Indexing/PdfText.h"
#include "Indexing/RtfText.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>

namespace tarvello::PassageText {
namespace {

// A negative limit becomes 0; cast as it is, -1 would turn into the largest size and lift the
// limit.
std::size_t characterLimit(std::int64_t maxChars) {
    return static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0));
}

// Each byte stands for the code point of the same value, so this decoding cannot fail: 0xE9
// becomes the two bytes C3 A9. The cast to unsigned char keeps bytes above 0x7F from turning
// negative.
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes)
        text::appendCodePoint(out, static_cast<unsigned char>(byte));
    return out;
}

// A file read whole (up to the limit) may have grown since the walk: when the limit
// cut it, up to three bytes of a character cut in two are not held against UTF-8.
std::optional<std::string> asUtf8(std::string_view bytes, bool cut) {
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    // If the limit fell after the first two of the three bytes of a euro sign, dropping 1 is still
    // invalid and dropping 2 succeeds.
    for (std::size_t drop = 1; cut && drop <= 3 && drop < bytes.size(); ++drop)
        if (text::isValidUtf8(bytes.substr(0, bytes.size() - drop)))
            return std::string(bytes.substr(0, bytes.size() - drop));
    return std::nullopt;
}

std::optional<std::string> plainText(const std::string& path, std::int64_t maxChars) {
    auto bytes = fileio::readRegularFileStart(path, static_cast<std::size_t>(maxPlainTextSize));
    if (!bytes) return std::nullopt;
    std::string_view probe = std::string_view(*bytes).substr(0, binaryProbeBytes);
    if (probe.find('\0') != std::string_view::npos) return std::nullopt;
    // A file of exactly the limit counts as cut as well; when its UTF-8 is complete, asUtf8
    // accepts it before dropping anything.
    const bool cut = bytes->size() >= static_cast<std::size_t>(maxPlainTextSize);
    auto utf8 = asUtf8(*bytes, cut);
    std::string decoded = utf8 ? std::move(*utf8) : latin1ToUtf8(*bytes);
    if (decoded.empty()) return std::nullopt;
    return text::graphemePrefix(decoded, characterLimit(maxChars));
}

std::optional<std::string> rtfText(const std::string& path, std::int64_t maxChars) {
    // One byte more than allowed is asked for, to tell a file of 20,000,000 bytes, which passes,
    // from a longer one, which is refused instead of being parsed in part.
    auto data = fileio::readRegularFileStart(path, static_cast<std::size_t>(maxRtfSize) + 1);
    if (!data || static_cast<std::int64_t>(data->size()) > maxRtfSize) return std::nullopt;
    auto plain = RtfText::plainText(*data);
    if (!plain) return std::nullopt;
    std::string kept = text::graphemePrefix(*plain, characterLimit(maxChars));
    if (kept.empty()) return std::nullopt;
    return kept;
}

} // namespace

const std::set<std::string>& extensions() {
    static const std::set<std::string> set = {"pdf", "txt",  "md",  "markdown", "rtf",  "rst", "org",  "adoc",
                                              "tex", "docx", "doc", "odt",      "pptx", "odp", "xlsx", "ods"};
    return set;
}

bool isEligible(const std::string& ext) {
    return extensions().count(text::lower(ext)) > 0;
}

// The size is the caller's figure and is not measured here, which is why plainText and rtfText
// bound their own reads too.
bool mayRead(const std::string& path, const std::string& extension, std::int64_t size) {
    const std::string ext = text::lower(extension);
    if (!extensions().count(ext)) return false;
    if (DefaultExtractor::isSecretFile(paths::lastComponent(path), ext)) return false;
    if (ext == "pdf") return size <= maxPdfSize;
    if (OfficeText::extensions().count(ext)) return true; // the office reader applies its own limit
    if (ext == "rtf") return size <= maxRtfSize;
    return size <= maxPlainTextSize;
}

std::optional<Read> read(const std::string& path, const std::string& extension, std::int64_t size,
                         std::int64_t maxChars) {
    if (!mayRead(path, extension, size)) return std::nullopt;
    const std::string ext = text::lower(extension);
    Read result;
    if (ext == "pdf") {
        auto pages = PdfText::pages(path, maxPdfPages, maxChars);
        // On success exactly one of `pages` and `text` is set; chunks relies on this when it takes
        // the text because there are no pages.
        if (!pages || pages->empty()) return std::nullopt;
        result.pages = std::move(*pages);
        return result;
    }
    if (OfficeText::extensions().count(ext)) {
        result.text = OfficeText::text(path, ext, maxChars, maxOfficeSize, size);
    } else if (ext == "rtf") {
        result.text = rtfText(path, maxChars);
    } else {
        result.text = plainText(path, maxChars);
    }
    if (!result.text) return std::nullopt;
    return result;
}

std::optional<ChunkedText> chunks(const std::string& path, const std::string& ext, std::int64_t size) {
    // maxChars here is the namespace constant, 400,000 characters; inside read a parameter of that
    // name hides it.
    auto document = read(path, ext, size, maxChars);
    if (!document) return std::nullopt;
    if (document->pages) return chunks(*document->pages);
    return chunks(*document->text);
}

std::optional<ChunkedText> chunks(const std::string& text) {
    ChunkedText result = PassageChunker::chunk(text, true);
    if (result.chunks.empty()) return std::nullopt;
    return result;
}

std::optional<ChunkedText> chunks(const PassageChunker::Pages& pages) {
    ChunkedText result = PassageChunker::chunk(pages);
    if (result.chunks.empty()) return std::nullopt;
    return result;
}

} // namespace tarvello::PassageText
