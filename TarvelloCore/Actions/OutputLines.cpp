/*
 * Splits text by decoding it to code points, gathering each line and flushing it at a break and
 * once more at the end, so an unterminated last line is kept.
 */
#include "Actions/OutputLines.h"

#include "Support/Text.h"

namespace tarvello::OutputLines {

bool isLineBreak(char32_t c) {
    switch (c) {
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case U'\u0085':
    case U'\u2028':
    case U'\u2029':
        return true;
    default:
        return false;
    }
}

std::vector<std::string> trimmedLines(std::string_view text) {
    std::vector<std::string> lines;
    std::u32string current;
    auto finish = [&] {
        // The second break of a "\r\n" pair arrives here with nothing gathered and adds no line.
        if (current.empty()) return;
        std::string line = text::trimSpacesAndTabs(text::fromUtf32(current));
        current.clear();
        if (!line.empty()) lines.push_back(std::move(line));
    };
    for (char32_t c : text::toUtf32(text)) {
        if (isLineBreak(c))
            finish();
        else
            current.push_back(c);
    }
    finish();
    return lines;
}

} // namespace tarvello::OutputLines
