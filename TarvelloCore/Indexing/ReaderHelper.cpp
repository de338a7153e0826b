#include "Indexing/ReaderHelper.h"

#include "Indexing/DefaultExtractor.h"

#include <charconv>
#include <optional>

namespace tarvello::ReaderHelper {
namespace {

std::optional<std::int64_t> number(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
}

} // namespace

std::vector<std::string> request(const std::string& path, const std::string& ext, std::int64_t size,
                                 std::int64_t maxChars) {
    return {"text", ext, std::to_string(size), std::to_string(maxChars), path};
}

int serve(const std::vector<std::string>& arguments, std::ostream& out) {
    if (arguments.size() != 5 || arguments[0] != "text") return badRequest;
    const std::optional<std::int64_t> size = number(arguments[2]);
    const std::optional<std::int64_t> maxChars = number(arguments[3]);
    if (!size || !maxChars || arguments[4].empty()) return badRequest;
    DefaultExtractor extractor;
    extractor.maxBytes = *maxChars;
    const std::optional<std::string> text = extractor.text(arguments[4], arguments[1], *size);
    if (!text) return withoutText;
    out << *text;
    out.flush();
    return out ? withText : withoutText;
}

} // namespace tarvello::ReaderHelper
