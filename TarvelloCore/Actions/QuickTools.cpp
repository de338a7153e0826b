/*
 * Answers a typed command such as "sha256 hello" or "uuid 3" with one result row. The text is
 * trimmed and first tried as a colour; otherwise its first word, in lower case, picks a tool from
 * a table and the rest becomes that tool's argument. Converters return plain strings or a value
 * with a label, and row() turns these into a shortened title, a subtitle and the full text to
 * copy. Nothing is returned when the text is no command or the tool needs an argument it did not
 * get. No state is kept between calls: the time, calendar and random source are passed in.
 */
#include "Actions/QuickTools.h"

#include "Localization/Localization.h"
#include "Support/ListFormat.h"
#include "Support/Text.h"
#include "Support/Uuid.h"
#include "Support/Words.h"

#include <openssl/evp.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tarvello::QuickTools {

namespace {

using l10n::tr;
using l10n::trf;

// ---------------------------------------------------------------------------
// Small readers

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value 0 to 15 of a hex digit in either case, or -1 for another character; callers must test
// for the negative value before they shift or add it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A whole decimal number with an optional leading "+" or "-" and nothing else
// around the digits; nullopt when unreadable or out of range.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // This check comes after one sign is taken off, so "+-5" and a lone "-" are refused here.
    if (s.empty() || !std::all_of(s.begin(), s.end(), isAsciiDigit)) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) {
        if (magnitude > maxPositive) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive + 1) return std::nullopt;
    // The lowest value has a magnitude one above INT64_MAX. Casting and negating it like the
    // others would not fit, so "-9223372036854775808" is answered directly.
    if (magnitude == maxPositive + 1) return INT64_MIN;
    return -static_cast<std::int64_t>(magnitude);
}

// ---------------------------------------------------------------------------
// Case mapping that the shared text helpers do not offer

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The first cased letter of each word in title case, the rest of the word in lower
// case; words as the Unicode word-break rules find them ("hello wORLD" → "Hello World").
std::string titleCased(std::string_view s) {
    icu::UnicodeString u = unicode(s);
    // With a null break iterator ICU makes its own word iterator. The root locale keeps the result
    // the same whatever the user's language is.
    u.toTitle(nullptr, icu::Locale::getRoot());
    return utf8(u);
}

// Folded without regard to case and diacritics: accents (non-spacing marks after
// canonical decomposition) removed, full case folding ("Crème" → "creme", "ß" → "ss").
std::string foldedForSlug(std::string_view s) {
    // ICU calls do nothing once the status holds a failure, so one check after both lookups covers
    // both. The two normalizers are shared instances owned by ICU and must not be deleted.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text::lower(s);
    icu::UnicodeString decomposed = nfd->normalize(unicode(s), status);
    if (U_FAILURE(status)) return text::lower(s);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        // A character outside the basic plane takes two UTF-16 units, so the index moves by the
        // length of the character just read; a step of one would land inside a surrogate pair.
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    // Composes again what is still decomposed after the marks are gone, such as Hangul syllables,
    // which the first normalization took apart into letters that are not non-spacing marks.
    icu::UnicodeString composed = nfc->normalize(stripped, status);
    if (U_FAILURE(status)) return utf8(stripped);
    return utf8(composed);
}


// ---------------------------------------------------------------------------
// The tools

enum class Tool {
    uuid,
    base64,
    unbase64,
    urlEncode,
    urlDecode,
    digest,
    unixTime,
    upper,
    lower,
    title,
    slug,
    snake,
    kebab,
    camel,
    count,
    password,
};

struct Trigger {
    std::string_view word;
    Tool tool;
};

// Words must be in lower case, because the typed word is lowered before the exact comparison.
// Several words may share a tool; the four digest words do, and hash() tells them apart by the
// word itself. The array size has to follow the number of entries.
constexpr std::array<Trigger, 29> triggers{{
    {"uuid", Tool::uuid},         {"guid", Tool::uuid},           {"base64", Tool::base64},
    {"b64", Tool::base64},        {"unbase64", Tool::unbase64},   {"urlencode", Tool::urlEncode},
    {"urlenc", Tool::urlEncode},  {"urldecode", Tool::urlDecode}, {"urldec", Tool::urlDecode},
    {"sha256", Tool::digest},     {"sha1", Tool::digest},         {"sha512", Tool::digest},
    {"md5", Tool::digest},        {"epoch", Tool::unixTime},      {"timestamp", Tool::unixTime},
    {"unix", Tool::unixTime},     {"upper", Tool::upper},         {"uppercase", Tool::upper},
    {"lower", Tool::lower},       {"lowercase", Tool::lower},     {"title", Tool::title},
    {"titlecase", Tool::title},   {"slug", Tool::slug},           {"snake", Tool::snake},
    {"kebab", Tool::kebab},       {"camel", Tool::camel},         {"count", Tool::count},
    {"password", Tool::password}, {"pw", Tool::password},
}};

std::optional<Tool> toolFor(std::string_view word) {
    for (const Trigger& trigger : triggers) {
        if (trigger.word == word) return trigger.tool;
    }
    return std::nullopt;
}

QuickTool newUUIDs(std::string_view argument, RandomSource& random) {
    // An unreadable count becomes 1, and the clamp then keeps the result between 1 and 10: "uuid
    // 50" makes ten, "uuid 0" and "uuid abc" make one. The label tests the requested number, which
    // is below 2 exactly when one UUID is made.
    std::int64_t requested = wholeNumber(argument).value_or(1);
    std::int64_t made = std::clamp<std::int64_t>(requested, 1, 10);
    std::vector<std::string> ids;
    for (std::int64_t i = 0; i < made; ++i)
        ids.push_back(uuid(random));
    std::string label = requested < 2 ? tr("New UUID") : trf("%lld new UUIDs", {made});
    // The IDs are joined by line feeds, which row() keeps in the copied text but replaces by
    // spaces in the title.
    return row({text::join(ids, "\n"), label});
}

std::optional<QuickTool> base64Tool(std::string_view argument) {
    if (argument.empty()) return std::nullopt;
    // Text that itself begins with "d " or "decode " is taken as a request to decode. Putting
    // "encode " in front gets round that: "base64 encode d x" encodes "d x".
    if (text::hasPrefixIgnoringAsciiCase(argument, "decode ") || text::hasPrefixIgnoringAsciiCase(argument, "d ")) {
        std::string payload = text::trimSpacesAndTabs(argument.substr(argument.find(' ') + 1));
        if (std::optional<std::string> decoded = decodeBase64(payload)) {
            return row({*decoded, tr("Base64 decoded")});
        }
        // An explicit request to decode gets a visible refusal with an empty copy text, whereas
        // the "unbase64" command shows no row for the same bad input.
        return QuickTool{tr("Not valid base64"), tr("Nothing to copy"), "", false};
    }
    std::string_view payload = argument;
    // Seven is the length of "encode " with its space. What follows is encoded as typed, without
    // trimming.
    if (text::hasPrefixIgnoringAsciiCase(argument, "encode ")) payload.remove_prefix(7);
    return row({encodeBase64(payload), tr("Base64 encoded")});
}

std::optional<QuickTool> digestTool(std::string_view word, std::string_view argument) {
    if (argument.empty()) return std::nullopt;
    std::string digest = hash(word, argument);
    if (digest.empty()) return std::nullopt; // the crypto library could not make it
    // Translator note: names a hash of the typed text, for example SHA256 of the text.
    return row({digest, trf("%@ of the text", {text::upper(word)})});
}

std::optional<QuickTool> unixTimeTool(std::string_view argument, Date now, const Calendar& calendar) {
    if (argument.empty()) {
        // The fraction is dropped, not rounded, so 1704067200.9 shows as 1704067200 and the shown
        // second has already begun.
        auto seconds = static_cast<std::int64_t>(std::trunc(now.secondsSince1970));
        return row({std::to_string(seconds), tr("Unix time now")});
    }
    if (std::optional<ToolValue> converted = epoch(argument, calendar)) return row(*converted);
    return std::nullopt;
}

// Needs at least one part, since front() on an empty vector is undefined; caseTool checks that
// first. The parts come from words() in lower case, so {"hello", "big", "world"} gives
// "helloBigWorld".
std::string camelCased(const std::vector<std::string>& parts) {
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += titleCased(parts[i]);
    return out;
}

QuickTool countTool(std::string_view argument) {
    std::int64_t wordCount = 0;
    bool inWord = false;
    for (char32_t c : text::toUtf32(argument)) {
        bool separator = text::isWhitespaceOrNewline(c);
        // A word is counted where a non-space follows a space or the start, so runs of spaces add
        // nothing: "a  b" has two words. Its characters are counted as graphemes with the spaces
        // included, which gives four.
        if (!separator && !inWord) ++wordCount;
        inWord = !separator;
    }
    auto characters = static_cast<std::int64_t>(text::graphemeCount(argument));
    // Translator notes: parts of the result of the count command; the number of words
    // and the number of characters in the typed text.
    std::string title = listformat::join({trf("%lld words", {wordCount}), trf("%lld characters", {characters})});
    // Built without row(), because the title shows the counts while the copied text is the
    // original argument.
    return QuickTool{title, tr("Return to copy the text back"), std::string(argument), false};
}

std::optional<QuickTool> caseTool(Tool tool, std::string_view argument) {
    if (argument.empty()) return std::nullopt;
    switch (tool) {
    case Tool::upper:
        return row({text::upper(argument), tr("Uppercase")});
    case Tool::lower:
        return row({text::lower(argument), tr("Lowercase")});
    case Tool::title:
        return row({titleCased(argument), tr("Title case")});
    case Tool::slug:
        // Accents go before the split, so the words that are joined are already folded.
        return row({text::join(words(foldedForSlug(argument)), "-"), tr("URL slug")});
    // Translator note for the three naming styles: keep as is unless the language has its own term.
    case Tool::snake:
        return row({text::join(words(argument), "_"), tr("snake_case")});
    case Tool::kebab:
        return row({text::join(words(argument), "-"), tr("kebab-case")});
    case Tool::camel: {
        std::vector<std::string> parts = words(argument);
        if (parts.empty()) return std::nullopt;
        return row({camelCased(parts), tr("camelCase")});
    }
    default:
        return std::nullopt;
    }
}

QuickTool passwordTool(std::string_view argument, RandomSource& random) {
    std::int64_t requested = argument.empty() ? 20 : wholeNumber(argument).value_or(20);
    // The length is kept between 8 and 64: "pw 4" gives 8 characters and "pw 100" gives 64. A
    // missing or unreadable number gives 20. The label names the clamped length, not the typed
    // one.
    std::int64_t length = std::clamp<std::int64_t>(requested, 8, 64);
    std::string label = trf("Random %lld-character password, made on this computer", {length});
    // The true marks the row as secret, so that the password is copied concealed.
    return row({password(static_cast<std::size_t>(length), random), label}, true);
}

// "yyyy-MM-dd HH:mm" in the calendar's zone, every field exactly its width.
std::optional<Date> localMinute(std::string_view s, const Calendar& calendar) {
    // The exact size makes the fixed positions below valid to index. In "2024-01-01 09:30" the
    // space is at 10, the colon at 13 and the digits of the time at 11, 12, 14 and 15.
    if (s.size() != 16 || s[10] != ' ' || s[13] != ':') return std::nullopt;
    if (!isAsciiDigit(s[11]) || !isAsciiDigit(s[12]) || !isAsciiDigit(s[14]) || !isAsciiDigit(s[15])) {
        return std::nullopt;
    }
    std::optional<Date> day = calendar.parseDay(s.substr(0, 10));
    if (!day) return std::nullopt;
    int hour = (s[11] - '0') * 10 + (s[12] - '0');
    int minute = (s[14] - '0') * 10 + (s[15] - '0');
    if (hour > 23 || minute > 59) return std::nullopt;
    // The day's own components are taken over and only the time fields replaced, so the calendar
    // works out the moment in its zone, with the offset that holds at that time.
    DateComponents parts = calendar.components(*day);
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    return calendar.date(parts);
}

// A plain decimal number: optional sign, digits with an optional fraction (at least
// one digit in all), optional exponent; nothing before or after.
std::optional<double> decimalNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "+" do not.
    std::size_t digits = 0;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // The shape is checked by hand before parsing because from_chars also accepts words such as
    // "inf" and "nan", which are not plain numbers here.
    if (i != s.size()) return std::nullopt;
    // from_chars reads no leading "+".
    std::string_view digitsPart = s.front() == '+' ? s.substr(1) : s;
    double value = 0;
    auto [end, error] = std::from_chars(digitsPart.data(), digitsPart.data() + digitsPart.size(), value);
    // A well-formed number may still be too large for a double: "1e999" is reported by from_chars
    // as out of range and refused.
    if (error != std::errc() || end != digitsPart.data() + digitsPart.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Leaves out the look-alikes I, O, l, 0 and 1, so a password can be read and typed without
// mistaking one for another.
const char kPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_.!?#$%";
// The -1 drops the terminating null that sizeof counts, so it can never be picked for a password.
// The assertion below makes a change to the alphabet show up at build time.
constexpr std::uint64_t kPasswordAlphabetSize = sizeof(kPasswordAlphabet) - 1;
static_assert(kPasswordAlphabetSize == 65);

// ICU keeps dates within about ±5.8 million years of 1970; further out nothing can be shown.
constexpr double kLatestShowableSeconds = 1.8e14;

} // namespace

// ---------------------------------------------------------------------------
// Reading the typed text

std::optional<QuickTool> answer(std::string_view input, Date now, const Calendar& calendar,
                                RandomSource& random) {
    // A character is at least one byte, so short texts need no counting.
    if (input.size() > maxInputCharacters && text::graphemeCount(input) > maxInputCharacters) {
        return std::nullopt;
    }
    std::string trimmed = text::trimWhitespaceAndNewlines(input);
    if (trimmed.empty()) return std::nullopt;
    // Colours come before the word lookup because their text does not split into a command and an
    // argument: "rgb(255, 136, 0)" would give the word "rgb(255,".
    if (std::optional<QuickTool> colour = color(trimmed)) return colour;

    // This view and the argument cut from it point into the trimmed string, which has to live
    // until the tool has built its answer.
    std::string_view rest = trimmed;
    std::size_t space = rest.find(' ');
    std::string word = text::lower(rest.substr(0, space));
    // Without a space the position is npos, and npos + 1 wraps to 0, which would pass the whole
    // text as the argument. As the text is trimmed, the argument is empty only when no space was
    // typed.
    std::string_view argument = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);

    std::optional<Tool> tool = toolFor(word);
    if (!tool) return std::nullopt;
    switch (*tool) {
    case Tool::uuid:
        return newUUIDs(argument, random);
    case Tool::base64:
        return base64Tool(argument);
    case Tool::unbase64: {
        if (argument.empty()) return std::nullopt;
        std::optional<std::string> decoded = decodeBase64(argument);
        if (!decoded) return std::nullopt;
        return row({*decoded, tr("Base64 decoded")});
    }
    case Tool::urlEncode:
        if (argument.empty()) return std::nullopt;
        return row({percentEncode(argument), tr("URL encoded")});
    case Tool::urlDecode:
        if (argument.empty()) return std::nullopt;
        // Text with a broken escape is shown and copied as typed instead of giving no row.
        return row({percentDecode(argument).value_or(std::string(argument)), tr("URL decoded")});
    case Tool::digest:
        return digestTool(word, argument);
    case Tool::unixTime:
        return unixTimeTool(argument, now, calendar);
    case Tool::count:
        if (argument.empty()) return std::nullopt;
        return countTool(argument);
    case Tool::password:
        return passwordTool(argument, random);
    default:
        return caseTool(*tool, argument);
    }
}

std::optional<QuickTool> answer(std::string_view text, Date now, const Calendar& calendar) {
    // UUIDs and passwords draw from this source; the other tools do not touch it.
    SystemRandomSource random;
    return answer(text, now, calendar, random);
}

// ---------------------------------------------------------------------------
// Shaping the answer

std::string returnToCopy(std::string_view label) {
    // Translator note: the line under a quick answer. The argument says what it is, for example New UUID.
    return trf("%@ · Return to copy", {std::string(label)});
}

QuickTool row(const ToolValue& value, bool secret) {
    std::string title = text::replaceAll(value.value, "\n", "  ");
    // The byte length is compared first, since a title with few bytes cannot have too many
    // graphemes. One character fewer than the limit is kept, so that the ellipsis brings the title
    // to exactly the limit. The copied text is not shortened.
    if (title.size() > maxTitleCharacters && text::graphemeCount(title) > maxTitleCharacters) {
        title = text::graphemePrefix(title, maxTitleCharacters - 1) + "\u2026";
    }
    return QuickTool{std::move(title), returnToCopy(value.label), value.value, secret};
}

// ---------------------------------------------------------------------------
// UUIDs, Base64, URL encoding, digests

std::string uuid(RandomSource& random) {
    return text::asciiLower(Uuid::random(random).text());
}

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes gives four characters: for 4 bytes, (4 + 2) / 3 * 4 in
    // whole numbers is 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) {
        // The step through unsigned char matters: where char is signed, a byte above 127 would
        // extend its sign over the other bytes of the group.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += kBase64Alphabet[group & 63];
    }
    // One or two bytes may remain, and the missing low bits count as zero. For "M", which is 77,
    // the first six bits give 19 (T) and the next six 16 (Q), so the result is "TQ==".
    std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Also accepts the URL-safe characters "-" and "_" and text whose padding was left off. The result
// is meant to be shown, so bytes that are not valid UTF-8 are refused like malformed input.
std::optional<std::string> decodeBase64(std::string_view input) {
    std::string s = text::trimWhitespaceAndNewlines(input);
    for (char& c : s) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // From here the length is a multiple of four, so the loop can read four characters at each
    // step. A lone leftover character becomes "A===", which fails below because at most two places
    // count as padding.
    while (s.size() % 4 != 0)
        s += '=';

    std::string out;
    out.reserve(s.size() / 4 * 3);
    for (std::size_t i = 0; i < s.size(); i += 4) {
        bool last = i + 4 == s.size();
        // Padding may only fill the end of the last group: "xx==" or "xxx=".
        std::size_t padding = 0;
        if (last && s[i + 3] == '=') padding = s[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j >= 4 - padding) {
                // A padded place still shifts in six zero bits, so the real bytes keep their
                // positions. "TQ==" gives 19 and 16, the top byte is 19 * 4 + 1 = 77, and "M" is
                // the only byte written.
                group <<= 6;
                continue;
            }
            int value = base64Value(s[i + j]);
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        out += static_cast<char>((group >> 16) & 0xff);
        if (padding < 2) out += static_cast<char>((group >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(group & 0xff);
    }
    if (!text::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string percentEncode(std::string_view s) {
    // Input that is not valid UTF-8 is handed back unchanged.
    if (!text::isValidUtf8(s)) return std::string(s);
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (char c : s) {
        // Works on bytes, not characters, so a character outside ASCII becomes several escapes:
        // "é" turns into "%C3%A9". The cast to unsigned keeps the shift below within the 16
        // digits.
        auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0f];
        }
    }
    return out;
}

// Fails as a whole on the first bad escape instead of returning what was decoded so far. A "+"
// stays a "+" and is not read as a space.
std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the percent sign is at 1 and 1 + 2
        // reaches the size 3, so it is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        int high = hexValue(s[i + 1]);
        int low = hexValue(s[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    // Checked only at the end, since the bytes of one character may come from several escapes, as
    // in "%C3%A9".
    if (!text::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string hash(std::string_view word, std::string_view text) {
    // Expects the command word in lower case. The last branch takes whatever is not a SHA word,
    // which among the trigger words is "md5".
    const char* name = word == "sha256"   ? "SHA256"
                       : word == "sha512" ? "SHA512"
                       : word == "sha1"   ? "SHA1"
                                          : "MD5";
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr), &EVP_MD_free);
    // The fetch gives null when no loaded provider offers the algorithm. The empty string returned
    // then is the failure signal that digestTool() tests; a real digest has at least one byte and
    // is never empty.
    if (!md) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, md.get(), nullptr) != 1) return {};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0f];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Unix time, words

std::optional<ToolValue> epoch(std::string_view input, const Calendar& calendar) {
    std::string s = text::trimSpacesAndTabs(input);

    // A number of at least 9 characters is a time since 1970: in seconds, or in
    // milliseconds when its whole part has 13 or more digits. Counting the whole
    // part (not the written characters) keeps "1704067200.25" in seconds.
    if (std::optional<double> number = decimalNumber(s); number && s.size() >= 9) {
        // 1e12 is the smallest number with 13 whole digits, so "1704067200000" becomes 1704067200
        // seconds. The absolute value treats times before 1970 alike, and the limit below applies
        // to the scaled seconds.
        double seconds = std::fabs(*number) >= 1e12 ? *number / 1000 : *number;
        if (std::fabs(seconds) > kLatestShowableSeconds) return std::nullopt;
        std::string shown = calendar.format(Date(seconds), "yyyy-MM-dd HH:mm:ss zzz");
        if (shown.empty()) return std::nullopt;
        return ToolValue{shown, tr("Unix time to local date")};
    }

    // The form with a time is tried before the plain day.
    std::optional<Date> date = localMinute(s, calendar);
    if (!date) date = calendar.parseDay(s);
    if (!date) return std::nullopt;
    auto seconds = static_cast<std::int64_t>(std::llround(date->secondsSince1970));
    return ToolValue{std::to_string(seconds), tr("Local date to Unix time")};
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out = tarvello::words::split(tarvello::words::spaced(s));
    // Lowered after the split, so the splitting still sees the capitals as typed.
    for (std::string& word : out)
        word = text::lower(word);
    return out;
}

// ---------------------------------------------------------------------------
// Passwords, colours

std::string password(std::size_t length, RandomSource& random) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        out += kPasswordAlphabet[random.next() % kPasswordAlphabetSize];
    return out;
}

std::optional<QuickTool> color(std::string_view input) {
    // Every search asks; most texts are no colour, which the first characters tell.
    std::string_view start = input.substr(std::min(input.find_first_not_of(" \t"), input.size()));
    if (!start.starts_with('#') && !text::hasPrefixIgnoringAsciiCase(start, "rgb")) return std::nullopt;
    // Lower case lets "RGB" match the prefix below and makes the hex digits in the subtitle
    // uniform.
    std::string s = text::trimSpacesAndTabs(text::lower(input));

    if (!s.empty() && s.front() == '#') {
        std::string hex = s.substr(1);
        // In the short form each digit stands for itself twice: "#f80" becomes "ff8800", whose
        // channels are 255, 136 and 0.
        if (hex.size() == 3) hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        if (hex.size() != 6 ||
            !std::all_of(hex.begin(), hex.end(), [](char c) { return hexValue(c) >= 0; })) {
            return std::nullopt;
        }
        int channel[3];
        for (int i = 0; i < 3; ++i)
            channel[i] = hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]);
        std::string value = "rgb(" + std::to_string(channel[0]) + ", " + std::to_string(channel[1]) + ", " +
                            std::to_string(channel[2]) + ")";
        return QuickTool{value, returnToCopy(trf("Hex #%@ as RGB", {hex})), value, false};
    }

    if (s.rfind("rgb", 0) == 0) {
        // Runs of number characters; "-", ".", brackets and commas all separate. A run
        // of decimal digits counts (a huge one simply exceeds 255); other runs are skipped.
        std::vector<std::uint64_t> numbers;
        std::u32string run;
        auto endRun = [&] {
            if (!run.empty() &&
                std::all_of(run.begin(), run.end(), [](char32_t c) { return c >= '0' && c <= '9'; })) {
                std::uint64_t value = 0;
                // Capping at 1000 keeps a very long run of digits from overflowing and wrapping
                // round to a small value; anything capped stays above 255 and is refused below.
                for (char32_t c : run)
                    value = std::min<std::uint64_t>(value * 10 + (c - '0'), 1000);
                numbers.push_back(value);
            }
            // Cleared for skipped runs too, or their characters would join the next number.
            run.clear();
        };
        for (char32_t c : text::toUtf32(s)) {
            if (text::isNumber(c))
                run += c;
            else
                endRun();
        }
        // Ends a number that reaches the end of the text, as in "rgb 255 136 0", where no bracket
        // follows.
        endRun();
        // Exactly three numbers are needed, so a colour with a fourth value for opacity gives no
        // answer, and neither does "rgb" alone.
        if (numbers.size() != 3 ||
            std::any_of(numbers.begin(), numbers.end(), [](auto n) { return n > 255; })) {
            return std::nullopt;
        }
        static const char digits[] = "0123456789abcdef";
        std::string value = "#";
        // Each value is at most 255 and so fills exactly two digits: 136 is 8 * 16 + 8 and gives
        // "88", while 0 gives "00".
        for (std::uint64_t n : numbers) {
            value += digits[n >> 4];
            value += digits[n & 0x0f];
        }
        return QuickTool{value, returnToCopy(tr("RGB as hex")), value, false};
    }
    return std::nullopt;
}

} // namespace tarvello::QuickTools
