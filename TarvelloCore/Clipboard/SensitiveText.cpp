#include "Clipboard/SensitiveText.h"

#include "Clipboard/TokenShapes.h"
#include "Support/Regex.h"
#include "Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::SensitiveText {
namespace {

// Case-sensitive patterns for the shapes of bounded length; each is matched against the
// whole text. The unbounded shapes (access tokens, web tokens) are in TokenShapes.
const Regex& socialSecurityNumber() {
    static const Regex pattern(R"(\d{3}-\d{2}-\d{4})");
    return pattern;
}

const Regex& oneTimeCode() {
    static const Regex pattern(R"(\d{6,8})");
    return pattern;
}

// A dot and 1 to 5 ASCII letters or digits at the very end of the text.
const Regex& fileExtension() {
    static const Regex pattern(R"(\.[A-Za-z0-9]{1,5}\z)");
    return pattern;
}

const Regex& lowerCamelCase() {
    static const Regex pattern("[a-z][a-z0-9]*([A-Z][a-z0-9]*)+");
    return pattern;
}

const Regex& upperCamelCase() {
    static const Regex pattern("[A-Z][a-z0-9]+([A-Z][a-z0-9]+)+");
    return pattern;
}

// The longest UTF-8 form of one decimal digit; bounds the byte length of the digit patterns.
constexpr std::size_t maxDigitBytes = 4;

// The first scalar value of a UTF-8 text (U+FFFD for an ill-formed sequence).
UChar32 firstScalar(std::string_view s) {
    if (s.empty()) return -1;
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c < 0 ? 0xFFFD : c;
}

bool isNumericScalar(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A character is a number when its first scalar has a numeric type (digits of every script,
// fractions, Roman numerals, CJK numerals), a letter when its first scalar is alphabetic.
bool isNumberCharacter(std::string_view character) {
    return isNumericScalar(firstScalar(character));
}

bool isLetterCharacter(std::string_view character) {
    const UChar32 c = firstScalar(character);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// The integral numeric value of a character made of one scalar, if it has one.
std::optional<std::int64_t> wholeNumberValue(std::string_view character) {
    int32_t i = 0;
    UChar32 c = 0;
    const auto length = static_cast<int32_t>(character.size());
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, length, c);
    if (c < 0 || i != length) return std::nullopt;
    const double value = u_getNumericValue(c);
    if (value == U_NO_NUMERIC_VALUE || value < 0 || value > 1e18 || std::trunc(value) != value)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// True when `s` has at most `maximum` user-perceived characters; counting stops early, so
// a long text costs no more than its first characters.
bool hasAtMostCharacters(std::string_view s, std::size_t maximum) {
    if (s.size() <= maximum) return true; // every character takes at least one byte
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    if (!iterator) return text::graphemeCount(s) <= maximum;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_FAILURE(status)) return text::graphemeCount(s) <= maximum;
    iterator->setText(ut, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        while (iterator->next() != icu::BreakIterator::DONE && count <= maximum)
            ++count;
    }
    utext_close(ut);
    if (U_FAILURE(status)) return text::graphemeCount(s) <= maximum;
    return count <= maximum;
}

// The text without white space and line breaks at either end; only the ends are looked at.
std::string_view trimmed(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t begin = 0;
    int32_t end = static_cast<int32_t>(s.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !text::isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !text::isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool isPrivateKeyBlock(std::string_view t) {
    return t.find("-----BEGIN") != std::string_view::npos && t.find("PRIVATE KEY") != std::string_view::npos;
}

// 13 to 19 number characters, nothing else but spaces and hyphens, passing the Luhn check.
// One pass over the scalars: it turns nearly every other text away at its first letter and
// stops at the twentieth number. Number scalars never join a neighbour into one character,
// and spaces and hyphens are characters of their own, so here each number scalar is one
// number character.
bool isCardNumber(std::string_view t) {
    std::string digits;
    std::size_t count = 0;
    for (int32_t i = 0, length = static_cast<int32_t>(t.size()); i < length;) {
        const int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(t.data()), i, length, c);
        if (c == ' ' || c == '-') continue;
        if (c < 0 || !isNumericScalar(c) || ++count > 19) return false;
        digits.append(t.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(i - begin)));
    }
    return count >= 13 && luhn(digits);
}

struct CharacterMix {
    bool upper = false;
    bool lower = false;
    bool number = false;
    bool letter = false;
    bool symbol = false; // neither letter nor number nor one of "._-@,:+"
};

CharacterMix mixOf(const std::vector<std::string>& characters) {
    static constexpr std::string_view allowed = "._-@,:+";
    CharacterMix mix;
    for (const std::string& character : characters) {
        const bool letter = isLetterCharacter(character);
        const bool number = isNumberCharacter(character);
        mix.letter = mix.letter || letter;
        mix.number = mix.number || number;
        mix.upper = mix.upper || text::isUpperCharacter(character);
        mix.lower = mix.lower || text::isLowerCharacter(character);
        if (!letter && !number &&
            !(character.size() == 1 && allowed.find(character[0]) != std::string_view::npos))
            mix.symbol = true;
    }
    return mix;
}

// Rules for strings that look like passwords (8+ characters with a symbol) or random tokens
// (16+ characters); neither applies to addresses, paths, phrases or names.
bool isPasswordOrTokenLike(std::string_view t) {
    if (t.find(' ') != std::string_view::npos || t.find('/') != std::string_view::npos) return false;
    if (t.starts_with("http")) return false;
    if (!hasAtMostCharacters(t, 200)) return false;
    const std::vector<std::string> characters = text::graphemes(t);
    if (characters.size() < 8) return false;
    const CharacterMix mix = mixOf(characters);
    const bool passwordLike = mix.upper && mix.lower && mix.number && mix.symbol;
    const bool tokenLike = characters.size() >= 16 && mix.letter && mix.number && mix.upper && mix.lower;
    if (!passwordLike && !tokenLike) return false;
    return !looksLikeAName(t);
}

} // namespace

bool looksSensitive(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return false;
    if (isPrivateKeyBlock(t)) return true;
    if (TokenShapes::isAccessToken(t)) return true;
    if (TokenShapes::isWebToken(t)) return true;
    if (t.size() <= 11 * maxDigitBytes && socialSecurityNumber().matchesWhole(t)) return true;
    if (isCardNumber(t)) return true;
    if (t.size() <= 8 * maxDigitBytes && oneTimeCode().matchesWhole(t)) return true;
    return isPasswordOrTokenLike(t);
}

bool luhn(std::string_view digits) {
    const std::vector<std::string> characters = text::graphemes(digits);
    int sum = 0; // kept modulo 10, so values of any size cannot overflow
    std::size_t position = 0;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it, ++position) {
        const std::optional<std::int64_t> value = wholeNumberValue(*it);
        if (!value) return false;
        const int lastDigit = static_cast<int>(*value % 10);
        if (position % 2 == 0)
            sum += lastDigit;
        else if (*value >= 5)
            sum += (2 * lastDigit + 1) % 10; // 2v − 9 ≡ 2v + 1 (mod 10)
        else
            sum += 2 * lastDigit;
        sum %= 10;
    }
    return sum == 0;
}

bool looksLikeAName(std::string_view text) {
    if (fileExtension().search(text)) return true;
    std::size_t numbers = 0;
    for (const std::string& character : text::graphemes(text))
        if (isNumberCharacter(character) && ++numbers > 2) return false;
    return lowerCamelCase().matchesWhole(text) || upperCamelCase().matchesWhole(text);
}

} // namespace tarvello::SensitiveText
