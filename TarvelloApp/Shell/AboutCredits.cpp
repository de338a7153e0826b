#include "Shell/AboutCredits.h"

#include "Localization/Localization.h"

#include <cmath>

namespace tarvello::AboutCredits {
namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // One pass over the input keeps the "&" of a new entity from being escaped again: "<"
        // becomes "&lt;", not "&amp;lt;". Bytes of multi-byte UTF-8 characters pass unchanged.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "<br/>";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string number(double value) {
    // Rounds to whole pixels: 71.6 becomes "72", where std::to_string on the double would give
    // "71.600000".
    return std::to_string(static_cast<long long>(std::lround(value)));
}

} // namespace

std::string copyrightLine() {
    return l10n::tr("Copyright © 2026 Tidemarrow. All rights reserved.");
}

double wordmarkWidth(const Wordmark& wordmark) {
    // A picture of 300 by 100 is drawn 72 wide; the test avoids dividing by zero.
    return wordmark.height > 0 ? wordmark.width * wordmarkHeight / wordmark.height : 0;
}

std::string make(const std::string& copyright, const std::optional<Wordmark>& wordmark) {
    std::string html = "<p align=\"center\"><small><span style=\"color: #8a8a8a;\">" + escaped(copyright) +
                       "</span></small>";
    if (wordmark && wordmark->height > 0) {
        html += "<br/><img src=\"" + escaped(wordmark->source) + "\" width=\"" +
                number(wordmarkWidth(*wordmark)) + "\" height=\"" + number(wordmarkHeight) + "\" alt=\"" +
                escaped(wordmarkDescription) + "\"/>";
    }
    return html + "</p>";
}

} // namespace tarvello::AboutCredits
