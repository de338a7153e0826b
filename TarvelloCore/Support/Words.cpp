/*
 * Cuts text into words or puts spaces into it. Splitting and camel-case spacing first test whether
 * the text is plain ASCII: if so they go byte by byte, otherwise they take graphemes from Text.h
 * and ask it about each one. Both paths follow the same rules, so a change to one belongs in the
 * other too.
 */
#include "Support/Words.h"

#include "Support/Text.h"

namespace tarvello::words {

namespace {

bool isSeparatorByte(char c) { return c == '_' || c == '-' || c == '.' || c == '/'; }

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// CR LF is the one ASCII pair that forms a single grapheme, so without '\r' each byte is a
// character of its own.
bool isPlainAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80 || c == '\r') return false;
    }
    return true;
}

} // namespace

std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> out;
    std::string current;
    if (isPlainAscii(s)) {
        for (char c : s) {
            if (isAsciiLetterOrDigit(c)) {
                current.push_back(c);
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                // A moved-from string has unspecified content; clearing makes it empty again.
                current.clear();
            }
        }
    } else {
        for (const std::string& character : text::graphemes(s)) {
            if (text::isLetterOrNumberCharacter(character)) {
                current += character;
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        }
    }
    // A word that runs to the end has no separator after it to push it.
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string spaced(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    if (isPlainAscii(s)) {
        char previous = 0;
        for (char c : s) {
            if (isSeparatorByte(c)) {
                out.push_back(' ');
            } else {
                // `previous` is the input's character, so "my_Report" gets one space, not two.
                if (c >= 'A' && c <= 'Z' && previous >= 'a' && previous <= 'z') out.push_back(' ');
                out.push_back(c);
            }
            previous = c;
        }
        return out;
    }
    bool previousIsLower = false;
    for (const std::string& character : text::graphemes(s)) {
        if (character.size() == 1 && isSeparatorByte(character[0])) {
            out.push_back(' ');
            previousIsLower = false;
            continue;
        }
        if (previousIsLower && text::isUpperCharacter(character)) out.push_back(' ');
        out += character;
        previousIsLower = text::isLowerCharacter(character);
    }
    return out;
}

std::string unsplit(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or above and never match.
        if (isSeparatorByte(c)) c = ' ';
    }
    return out;
}

} // namespace tarvello::words
