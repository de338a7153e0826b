/*
 * Normalises, compares, searches, splits and cleans UTF-8 text, leaving the Unicode rules to ICU.
 * Canonical comparisons and searches bring both sides to NFC and then work on bytes; searches also
 * pass through findAtBoundaries, which accepts a match only at the edges of grapheme clusters.
 * Several functions answer ASCII input directly and turn to ICU only for the rest. The break
 * iterator and the collator are built once per thread and reused, so the iterator's current text
 * is state that one GraphemeBoundaries sets and then queries.
 */
#include "Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarvello::text {

namespace {

// ASCII is already in NFC and its case maps byte by byte, so callers use this to skip ICU. Empty
// text counts as ASCII.
bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// ASCII text without a carriage return: every byte is its own grapheme cluster.
bool isSimpleAscii(std::string_view s) {
    // The carriage return is excluded because CR LF forms one cluster of two bytes, which would
    // break the rule that each byte stands alone.
    for (unsigned char c : s) {
        if (c >= 0x80 || c == '\r') return false;
    }
    return true;
}

icu::UnicodeString toUnicode(std::string_view s) {
    // Ill-formed UTF-8 turns into U+FFFD here, so what goes through UTF-16 and back comes out as
    // valid UTF-8.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfcInstance() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || n == nullptr) std::abort();  // ICU's data is missing: nothing can work
    return *n;
}

// One character break iterator per thread; ICU iterators are not shareable.
icu::BreakIterator& characterIterator() {
    // Built on the thread's first call and kept until the thread ends. The root locale keeps the
    // boundaries independent of the user's settings.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) std::abort();
        return it;
    }();
    return *iterator;
}

// Grapheme-cluster boundaries of UTF-8 text, as byte offsets (0 and size included).
// Only one instance may be alive per thread at a time (they share the iterator).
class GraphemeBoundaries {
public:
    // Points the thread's shared iterator at the text. For simple ASCII, and when the UText cannot
    // be opened, ut_ stays null and both queries treat each byte offset as a boundary.
    explicit GraphemeBoundaries(std::string_view s) : text_(s) {
        if (isSimpleAscii(s)) return;
        UErrorCode status = U_ZERO_ERROR;
        ut_ = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
        if (U_FAILURE(status)) {
            ut_ = nullptr;
            return;
        }
        characterIterator().setText(ut_, status);
    }
    // The iterator keeps its own shallow copy of the UText; it is not used again
    // before the next setText, so the text may go away now.
    ~GraphemeBoundaries() {
        if (ut_ != nullptr) utext_close(ut_);
    }
    // A copy would hold the same UText, and both destructors would close it.
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    bool isBoundary(std::size_t offset) {
        // Both ends of the text count as boundaries without asking ICU, and so does an offset
        // beyond the end.
        if (offset == 0 || offset >= text_.size()) return true;
        if (ut_ == nullptr) return true;
        // The UText was opened on UTF-8, so the iterator counts in bytes and the offset needs no
        // conversion.
        return characterIterator().isBoundary(static_cast<int32_t>(offset));
    }

    // All boundaries in order, starting with 0 and ending with the size.
    std::vector<std::size_t> all() {
        std::vector<std::size_t> out;
        // One more entry than there are bytes: "ab" gives 0, 1, 2, and empty text gives just 0.
        if (ut_ == nullptr) {
            out.reserve(text_.size() + 1);
            for (std::size_t i = 0; i <= text_.size(); ++i) out.push_back(i);
            return out;
        }
        icu::BreakIterator& it = characterIterator();
        for (int32_t p = it.first(); p != icu::BreakIterator::DONE; p = it.next()) {
            out.push_back(static_cast<std::size_t>(p));
        }
        // Callers cut pieces between neighbouring entries, so the size must close the list or the
        // tail would be lost.
        if (out.empty() || out.back() != text_.size()) out.push_back(text_.size());
        return out;
    }

private:
    // Only a view: the caller's bytes must stay in place while this object is queried.
    std::string_view text_;
    UText* ut_ = nullptr;
};

// Finds `needle` in `haystack` (both NFC) starting and ending on grapheme boundaries
// of the haystack, so "e" is not found inside "é" and "👨" not inside a family emoji.
bool findAtBoundaries(const std::string& haystack, const std::string& needle, bool prefixOnly, bool suffixOnly) {
    // An empty needle matches everywhere, even in an empty haystack. The callers set at most one
    // of the two flags.
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    if (prefixOnly && haystack.compare(0, needle.size(), needle) != 0) return false;
    if (suffixOnly && haystack.compare(haystack.size() - needle.size(), needle.size(), needle) != 0) return false;
    // A needle whose bytes occur in simple ASCII is simple ASCII too, so a byte match is already a
    // cluster match. For a prefix or suffix the comparisons above have settled it.
    if (isSimpleAscii(haystack)) {
        return prefixOnly || suffixOnly || haystack.find(needle) != std::string::npos;
    }
    GraphemeBoundaries boundaries(haystack);
    // The bytes at the start already match, so only the far end of the match needs checking.
    if (prefixOnly) return boundaries.isBoundary(needle.size());
    // Here the start is what can fall inside a cluster: "\n" is not a suffix of "a\r\n", because
    // offset 2 lies between CR and LF.
    if (suffixOnly) return boundaries.isBoundary(haystack.size() - needle.size());
    // A match cut by a cluster is passed over, and the search moves on by one byte rather than by
    // the needle's length, so overlapping candidates are tried too.
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        if (boundaries.isBoundary(at) && boundaries.isBoundary(at + needle.size())) return true;
    }
    return false;
}

bool isLineBreak(char32_t c) {
    // Line feed, vertical tab, form feed and carriage return, then next line, line separator and
    // paragraph separator.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Predicate>
std::string trimScalars(std::string_view s, Predicate drop) {
    // The npos value means that no kept scalar has been seen yet, which tells text that is dropped
    // whole from text that starts at 0.
    std::size_t begin = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t start = i;
        if (!drop(decodeAt(s, i))) {
            if (begin == std::string_view::npos) begin = start;
            // The end moves past each kept scalar, so dropped ones in the middle survive: " a b "
            // gives begin 1 and end 4, which is "a b".
            end = i;
        }
    }
    if (begin == std::string_view::npos) return {};
    return std::string(s.substr(begin, end - begin));
}

icu::Collator& naturalCollator() {
    // Setting up a collator costs far more than one comparison, so each thread configures its own
    // once and keeps it.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !c) std::abort();
        c->setStrength(icu::Collator::SECONDARY);  // ignores case, not accents
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return *collator;
}

// Outside text as shown: each character lineHazardAt finds as U+FFFD, except, with
// `keepLines`, the line feeds and tabs that lay out text of several lines.
std::string shown(std::string_view s, bool keepLines) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = lineHazardAt(s, i);
        // A carriage return is replaced even with keepLines, so "\r\n" becomes U+FFFD and a line
        // feed.
        if (length == 0 || (keepLines && (s[i] == '\n' || s[i] == '\t'))) {
            // Copies one byte, not one character. The continuation bytes that follow are no hazard
            // by themselves, so they are copied in the next rounds and the sequence stays whole.
            out.push_back(s[i++]);
        } else {
            out += "\xEF\xBF\xBD";
            i += length;
        }
    }
    return out;
}

} // namespace

// Needs i below the size. Even on an error the macro moves at least one byte forward, which is
// what makes the loops over this function end.
char32_t decodeAt(std::string_view s, std::size_t& i) {
    UChar32 c;
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), index, static_cast<int32_t>(s.size()), c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void appendCodePoint(std::string& out, char32_t c) {
    // The append macro below checks nothing, so values that have no valid UTF-8 form must be
    // replaced first.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    // Four bytes hold the longest UTF-8 sequence.
    uint8_t buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string nfc(std::string_view s) {
    if (isAscii(s)) return std::string(s);
    const icu::Normalizer2& n = nfcInstance();
    icu::UnicodeString u = toUnicode(s);
    UErrorCode status = U_ZERO_ERROR;
    // Returns the converted text rather than the input, so invalid bytes become U+FFFD on this
    // path as well.
    if (n.isNormalized(u, status) && U_SUCCESS(status)) return toUtf8(u);
    // ICU calls do nothing when handed a failed status, so it is reset before the second call.
    status = U_ZERO_ERROR;
    icu::UnicodeString normalized = n.normalize(u, status);
    if (U_FAILURE(status)) return toUtf8(u);
    return toUtf8(normalized);
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts cannot be equivalent. If just one is ASCII they still can: the
    // Kelvin sign U+212A normalises to "K".
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    // Both sides are normalised because the search compares bytes: "e" followed by U+0301 has to
    // match a precomposed "é".
    return findAtBoundaries(nfc(s), nfc(prefix), true, false);
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
    return findAtBoundaries(nfc(s), nfc(suffix), false, true);
}

bool contains(std::string_view s, std::string_view needle) {
    return findAtBoundaries(nfc(s), nfc(needle), false, false);
}

int compare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is the order of the scalar values.
    int c = (isAscii(a) && isAscii(b)) ? a.compare(b) : nfc(a).compare(nfc(b));
    // The library promises only the sign of its result, so it is brought down to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    // Bytes of multi-byte characters are all 0x80 or above, so they fall outside A to Z and stay
    // intact.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool hasPrefixIgnoringAsciiCase(std::string_view s, std::string_view lowerPrefix) {
    if (s.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only the letters of s are lowered, so an upper-case letter in lowerPrefix never matches.
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

std::string lower(std::string_view s) {
    if (isAscii(s)) return asciiLower(s);
    icu::UnicodeString u = toUnicode(s);
    // The root locale keeps language rules out: "I" becomes "i" even where the user's language is
    // Turkish.
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string upper(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    icu::UnicodeString u = toUnicode(s);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Case is mapped first and equal() normalises afterwards, so the final comparison is between
    // NFC forms whatever the mapping produced.
    return equal(lower(a), lower(b));
}

bool containsIgnoringCase(std::string_view s, std::string_view needle) {
    return contains(lower(s), lower(needle));
}

bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
    return hasPrefix(lower(s), lower(prefix));
}

std::size_t graphemeCount(std::string_view s) {
    if (isSimpleAscii(s)) return s.size();
    GraphemeBoundaries boundaries(s);
    // The boundaries include both ends, so there is one more than there are clusters: "a\r\n" has
    // 0, 1 and 3, which makes two.
    return boundaries.all().size() - 1;
}

std::string graphemePrefix(std::string_view s, std::size_t count) {
    if (isSimpleAscii(s)) return std::string(s.substr(0, std::min(count, s.size())));
    GraphemeBoundaries boundaries(s);
    std::vector<std::size_t> all = boundaries.all();
    if (count + 1 >= all.size()) return std::string(s);
    return std::string(s.substr(0, all[count]));
}

std::vector<std::string> graphemes(std::string_view s) {
    std::vector<std::string> out;
    if (isSimpleAscii(s)) {
        out.reserve(s.size());
        for (char c : s) out.emplace_back(1, c);
        return out;
    }
    GraphemeBoundaries boundaries(s);
    std::vector<std::size_t> all = boundaries.all();
    out.reserve(all.size());
    // Each piece runs from one boundary to the next, so joining the pieces gives back the text
    // byte for byte.
    for (std::size_t i = 1; i < all.size(); ++i) out.emplace_back(s.substr(all[i - 1], all[i] - all[i - 1]));
    return out;
}

std::u32string toUtf32(std::string_view s) {
    std::u32string out;
    // The byte count is an upper limit, since each decoded scalar uses at least one byte.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(decodeAt(s, i));
    return out;
}

std::string fromUtf32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendCodePoint(out, c);
    return out;
}

std::string fromCodePoint(char32_t c) {
    std::string out;
    appendCodePoint(out, c);
    return out;
}

bool isValidUtf8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The mask has one bit for the scalar's general category, so a single test covers all the letter
// categories.
bool isLetter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }
bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }
// Covers letter-like and other numbers besides decimal digits, so "½" counts.
bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }
bool isLetterOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}
// The Uppercase property is wider than the category of upper-case letters: the circled "Ⓐ" has it,
// yet isLetter rejects it.
bool isUpper(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool isLower(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool isWhitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) && !isLineBreak(c); }
bool isWhitespaceOrNewline(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isUpperCharacter(std::string_view character) {
    std::u32string scalars = toUtf32(character);
    if (scalars.empty()) return false;
    if (scalars.size() == 1) return isUpper(scalars[0]);
    // The second test rules out clusters without case: a digit with a combining mark is unchanged
    // by both mappings, so it is not upper case. "E" with U+0301 passes, since lowering changes
    // it.
    return upper(character) == character && lower(character) != character;
}

bool isLowerCharacter(std::string_view character) {
    std::u32string scalars = toUtf32(character);
    if (scalars.empty()) return false;
    if (scalars.size() == 1) return isLower(scalars[0]);
    return lower(character) == character && upper(character) != character;
}

bool isLetterOrNumberCharacter(std::string_view character) {
    if (character.empty()) return false;
    std::size_t i = 0;
    return isLetterOrNumber(decodeAt(character, i));
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
    return trimScalars(s, [](char32_t c) { return isWhitespaceOrNewline(c); });
}

std::string trimSpacesAndTabs(std::string_view s) {
    // Line breaks at the edges stay and also stop the trimming: "\n a " keeps its line feed and
    // the space after it.
    return trimScalars(s, [](char32_t c) { return isWhitespace(c); });
}

std::vector<std::string> splitOnWhitespace(std::string_view s, std::size_t maxSplits, bool omitEmpty) {
    std::vector<std::string> out;
    std::size_t pieceStart = 0;
    std::size_t splits = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Once the limit is reached the rest is left unscanned: "a  b c" with maxSplits 1 and
        // omitEmpty gives "a" and " b c", the second space included.
        if (splits >= maxSplits) break;
        std::size_t next = i;
        char32_t c = decodeAt(s, next);
        if (isWhitespaceOrNewline(c)) {
            // With omitEmpty, whitespace right at the start of a piece makes no piece and uses up
            // no split.
            if (!omitEmpty || i > pieceStart) {
                out.emplace_back(s.substr(pieceStart, i - pieceStart));
                ++splits;
            }
            // Moves past the whole separator, which can be several bytes long, as U+3000 is.
            pieceStart = next;
        }
        i = next;
    }
    // Without omitEmpty the last piece is added even when empty, so "a " gives "a" and "", and
    // empty text gives one empty piece.
    if (!omitEmpty || pieceStart < s.size()) out.emplace_back(s.substr(pieceStart));
    return out;
}

std::vector<std::string> split(std::string_view s, char32_t separator) {
    // The separator becomes at least one byte, so each match moves the search forward. In valid
    // UTF-8 its bytes cannot match in the middle of another character.
    std::string sep = fromCodePoint(separator);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, start)) {
        out.emplace_back(s.substr(start, at - start));
        start = at + sep.size();
    }
    // The rest after the last separator is added even when empty: "a,,b" gives three pieces and
    // empty text gives one.
    out.emplace_back(s.substr(start));
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern would match at the same place forever.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search goes on behind the match in the source, so inserted text is never searched:
        // replacing "aa" by "b" in "aaa" gives "ba".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

std::size_t lineHazardAt(std::string_view s, std::size_t i) {
    // The offset must lie inside the text, because its byte is read unchecked; the later bytes are
    // read only after a size test.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x20 || c == 0x7F) return 1;
    // C2 80 to C2 9F encode U+0080 to U+009F. The limit leaves out C2 A0, the no-break space.
    if (c == 0xC2 && i + 1 < s.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
    if (c == 0xD8 && i + 1 < s.size() && byte(i + 1) == 0x9C) return 2; // U+061C
    if (c == 0xE2 && i + 2 < s.size()) {
        const unsigned char second = byte(i + 1), third = byte(i + 2);
        if (second == 0x80 && (third == 0x8E || third == 0x8F)) return 3; // U+200E, U+200F
        // The last byte carries the low six bits: E2 80 A8 is U+2028 and E2 80 AE is U+202E.
        if (second == 0x80 && third >= 0xA8 && third <= 0xAE) return 3;   // U+2028…U+202E
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;   // U+2066…U+2069
    }
    return 0;
}

std::string shownOnOneLine(std::string_view line) {
    return shown(line, false);
}

std::string shownAsLines(std::string_view text) {
    return shown(text, true);
}

int naturalCompare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = naturalCollator().compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                       icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // Without a collation result the order falls back to scalar values, where digits count one by
    // one and "file10" comes before "file2".
    if (U_FAILURE(status)) return compare(lower(a), lower(b));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

} // namespace tarvello::text
