#include "Clipboard/SensitiveText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every token below is assembled at run time from harmless pieces and a fixed pseudo-random
// body, so that no text in this file has the shape of a real credential.

namespace tarvello {
namespace {

using SensitiveText::looksLikeAName;
using SensitiveText::looksSensitive;
using SensitiveText::luhn;

constexpr std::string_view lowerAndDigits = "abcdefghijkmnopqrstuvwxyz0123456789";
constexpr std::string_view upperAndDigits = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
constexpr std::string_view mixedAndDigits = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";
constexpr std::string_view base64url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// `count` characters drawn from `alphabet` by a fixed linear congruential sequence.
std::string body(std::size_t count, std::string_view alphabet, std::uint32_t seed = 12345) {
    std::string out;
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back(alphabet[(x >> 16) % alphabet.size()]);
    }
    return out;
}

std::string base64urlOf(std::string_view bytes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(base64url[(buffer >> bits) & 0x3F]);
        }
    }
    if (bits > 0) out.push_back(base64url[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

std::string jsonWebToken(std::size_t payloadNameLength) {
    return base64urlOf(R"({"alg":"HS256","typ":"JWT"})") + "." +
           base64urlOf(R"({"sub":"demo","name":")" + std::string(payloadNameLength, 'x') + R"("})") + "." +
           body(43, base64url);
}

std::string privateKeyBlock(std::string_view label) {
    const std::string dashes = "-----";
    std::string block = dashes + "BEGIN " + std::string(label) + dashes + "\n";
    for (int line = 0; line < 4; ++line)
        block += body(64, base64url, 100 + line) + "\n";
    return block + dashes + "END " + std::string(label) + dashes + "\n";
}

// Appends the Luhn check digit to a run of ASCII digits.
std::string withCheckDigit(const std::string& digits) {
    int sum = 0;
    bool doubleIt = true; // the check digit will sit at position 0
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, doubleIt = !doubleIt) {
        int v = *it - '0';
        if (doubleIt) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
        sum += v;
    }
    return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The same number with its last digit changed, so that it fails the check.
std::string withWrongCheckDigit(const std::string& number) {
    std::string out = number;
    out.back() = static_cast<char>('0' + (out.back() - '0' + 1) % 10);
    return out;
}

std::string grouped(const std::string& digits, char separator) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 4 == 0) out.push_back(separator);
        out.push_back(digits[i]);
    }
    return out;
}

// ASCII digits rewritten as Arabic-Indic digits (U+0660…U+0669).
std::string arabicIndic(const std::string& digits) {
    std::string out;
    for (char c : digits) {
        out += "\xD9";
        out.push_back(static_cast<char>(0xA0 + (c - '0')));
    }
    return out;
}

struct Case {
    std::string label;
    std::string text;
};

TEST(SensitiveText, CatchesEveryKindOfSecret) {
    const std::string card = withCheckDigit("400012345678901");
    const std::vector<Case> caught{
        // Private-key blocks of any algorithm or encryption.
        {"RSA private key", privateKeyBlock("RSA PRIVATE KEY")},
        {"encrypted PKCS#8 key", privateKeyBlock("ENCRYPTED PRIVATE KEY")},
        {"OpenSSH key with surrounding prose",
         "my key:\n" + privateKeyBlock("OPENSSH PRIVATE KEY") + "thanks"},
        // Well-known token shapes, realistic lengths.
        {"AI service key", std::string("sk") + "-" + body(48, mixedAndDigits)},
        {"AI service project key",
         std::string("sk") + "-proj-" + body(40, mixedAndDigits) + "_" + body(20, mixedAndDigits)},
        {"payment live key", std::string("sk_") + "live_" + body(24, mixedAndDigits)},
        {"payment test key", std::string("sk_") + "test_" + body(24, mixedAndDigits)},
        {"classic access token", std::string("gh") + "p_" + body(36, mixedAndDigits)},
        {"fine-grained access token",
         std::string("github") + "_pat_" + body(22, mixedAndDigits) + "_" + body(59, mixedAndDigits)},
        {"chat bot token",
         std::string("xo") + "xb-" + body(12, "0123456789") + "-" + body(24, mixedAndDigits)},
        {"chat user token",
         std::string("xo") + "xp-" + body(12, "0123456789") + "-" + body(32, lowerAndDigits)},
        {"cloud access key id", std::string("AK") + "IA" + body(16, upperAndDigits)},
        {"cloud API key", std::string("AI") + "za" + body(35, mixedAndDigits)},
        // Token shapes whose body alone (lower case and digits only) no later rule would catch.
        {"AI service key, lower case body", std::string("sk") + "-" + body(20, lowerAndDigits)},
        {"payment key, lower case body", std::string("sk_") + "live_" + body(16, lowerAndDigits)},
        {"classic token, lower case body", std::string("gh") + "p_" + body(30, lowerAndDigits)},
        {"fine-grained token, lower case body", std::string("github") + "_pat_" + body(30, lowerAndDigits)},
        {"chat token, lower case body", std::string("xo") + "xs-" + body(10, lowerAndDigits)},
        {"cloud API key over 200 characters", std::string("AI") + "za" + body(240, mixedAndDigits)},
        // JSON web tokens, also longer than the 200 characters the generic rules look at.
        {"web token", jsonWebToken(8)},
        {"long web token", jsonWebToken(300)},
        // US social security number, also in other decimal digits.
        {"social security number", std::string("219") + "-" + "09" + "-" + "9999"},
        {"social security number, Arabic-Indic digits",
         arabicIndic("219") + "-" + arabicIndic("09") + "-" + arabicIndic("9999")},
        // Card numbers passing the Luhn check, plain, grouped by spaces or hyphens.
        {"card, plain", card},
        {"card, spaced", grouped(card, ' ')},
        {"card, hyphenated", grouped(card, '-')},
        {"card, 13 digits", withCheckDigit("400012345678")},
        {"card, 19 digits", withCheckDigit("400012345678901234")},
        {"card, Arabic-Indic digits", arabicIndic(card)},
        // One-time codes.
        {"six digits", "482913"},
        {"seven digits", "4829130"},
        {"eight digits", "48291307"},
        {"six digits with a line break", "482913\n"},
        {"six digits among white space", " \t482913 \r\n"},
        {"six Arabic-Indic digits", arabicIndic("482913")},
        // Password-like: 8+ characters, upper, lower, number and a symbol.
        {"password with an ampersand", std::string("Blue7") + "&" + "Kite42"},
        {"password with a tab", std::string("Ab3") + "\t" + "defgh"},
        {"password with non-ASCII letters", std::string("Grüße") + "#" + "Öl9x"},
        {"upper-case HTTP is not excluded", std::string("HTTP") + "x9&" + "secret"},
        // Token-like: 16+ characters, mixed case, numbers.
        {"20 characters, three digits",
         std::string("Xq") + body(15, "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz") + "481"},
        {"random token", body(32, mixedAndDigits, 99) + "Q" + "q" + "7"},
    };
    for (const Case& c : caught)
        EXPECT_TRUE(looksSensitive(c.text)) << c.label << ": " << c.text;
}

TEST(SensitiveText, LetsOrdinaryTextThrough) {
    const std::string card = withCheckDigit("400012345678901");
    const std::vector<Case> kept{
        {"empty", ""},
        {"white space", " \n\t "},
        {"prose", "Meet me at 10:30 in room B2, bring the Q3 figures."},
        {"one long word of prose", "Antidisestablishmentarianism"},
        {"sentence with a password-ish word", "The code word is Blue7&Kite42 for today"},
        {"German prose", "Grüße aus München, bis Donnerstag!"},
        // Web addresses and paths.
        {"URL", "https://example.com/search?q=Rust&page=2"},
        {"URL without a path", "https://Example.org:8443"},
        {"URL with a token-like query", "https://example.com/?session=Ab3dE5fG7hJ9kL1m"},
        {"lower-case http prefix", std::string("http") + "x9&" + "Secret"},
        {"path", "/home/jo/Projects/Tarvello2024/build&run.sh"},
        // E-mail addresses.
        {"e-mail", "jane.doe@example.com"},
        {"e-mail, mixed case and digits", "Jane.Doe1984@Example.org"},
        {"e-mail with a plus", "Max+Newsletter2024@mail.example.de"},
        // Numbers that are not secrets.
        {"five digits", "48291"},
        {"nine digits", "482913071"},
        {"social security digits without hyphens", "219099999"},
        {"card failing Luhn", withWrongCheckDigit(card)},
        {"card failing Luhn, spaced", grouped(withWrongCheckDigit(card), ' ')},
        {"card failing Luhn, hyphenated", grouped(withWrongCheckDigit(card), '-')},
        {"card joined by dots", grouped(card, '.')},
        {"card joined by slashes", grouped(card, '/')},
        {"card with a letter", grouped(card, ' ') + " x"},
        {"12 digits passing Luhn", withCheckDigit("40001234567")},
        {"20 digits passing Luhn", withCheckDigit("4000123456789012345")},
        {"phone number", "+49 30 1234567"},
        {"decimal number", "3.14159265"},
        {"date", "2024-05-01"},
        // Public material.
        {"certificate", privateKeyBlock("CERTIFICATE")},
        {"public key", privateKeyBlock("PUBLIC KEY")},
        // Token prefixes with too short a body.
        {"AI service key too short", std::string("sk") + "-" + body(19, lowerAndDigits)},
        {"cloud access key id too long", std::string("AK") + "IA" + body(17, upperAndDigits)},
        {"cloud access key id too short", std::string("AK") + "IA" + body(15, upperAndDigits)},
        // Names and identifiers.
        {"password-like with @ instead of a symbol", std::string("Blue7") + "@" + "Kite42"},
        {"file name", "Q3Report2024-FINAL.pdf"},
        {"file name with a symbol", "Budget#2024&Plan.xlsx"},
        {"lower camel case, two digits", "loadUserPreferences2"},
        {"upper camel case", "HttpClientV2Handler"},
        {"constant", "MAX_RETRY_COUNT_2024"},
        {"long word without numbers", "SupercalifragilisticExpialidocious"},
        {"token-like over 200 characters", body(201, mixedAndDigits)},
    };
    for (const Case& c : kept)
        EXPECT_FALSE(looksSensitive(c.text)) << c.label << ": " << c.text;
}

TEST(SensitiveText, Luhn) {
    const std::string card = withCheckDigit("400012345678901");
    struct LuhnCase {
        std::string digits;
        bool valid;
    };
    for (const LuhnCase& c : std::vector<LuhnCase>{
             {"79927398713", true},
             {"79927398710", false},
             {"0", true},
             {"", true},
             {card, true},
             {withWrongCheckDigit(card), false},
             {arabicIndic("79927398713"), true},
             {"\xEF\xBC\x97\xEF\xBC\x99", false}, // full-width "79": 9 + (14 − 9) = 14
             {"\xEF\xBC\x91\xEF\xBC\x98", true},  // full-width "18": 8 + 2 = 10
             {"12a", false},                      // a letter has no value
             {"\xC2\xBD", false},                 // "½" is a number but not a whole one
             {"1 2", false},                      // a space has no value
             {"8\xCC\x81", false},                // a digit with a combining mark
         })
        EXPECT_EQ(luhn(c.digits), c.valid) << c.digits;
}

TEST(SensitiveText, LooksLikeAName) {
    struct NameCase {
        const char* text;
        bool name;
    };
    for (const NameCase& c : std::vector<NameCase>{
             {"report.pdf", true},
             {"Report2024Final.xlsx", true}, // an extension wins over the number count
             {"archive.tar.gz", true},
             {"x.12345", true},
             {"x.123456", false}, // more than five after the dot
             {"notes.", false},
             {"myVariableName", true},
             {"abc1De2", true},
             {"abc1De2F3", false}, // more than two numbers
             {"MyClassName", true},
             {"MyClass", true},
             {"Myclass", false}, // one capitalised part only
             {"XMLParser", false},
             {"lowercase", false},
             {"snake_case_name", false},
         })
        EXPECT_EQ(looksLikeAName(c.text), c.name) << c.text;
}

TEST(SensitiveText, LargeTextsGetExactAnswers) {
    // Long inputs take early exits, and every pattern is bounded in time; the answers at
    // the size limit are still those of the rules.
    EXPECT_FALSE(looksSensitive(std::string(100000, 'a')));
    EXPECT_FALSE(looksSensitive(body(100000, mixedAndDigits)));
    EXPECT_TRUE(looksSensitive(std::string("sk") + "-" + body(99990, lowerAndDigits)));
    const std::string card = withCheckDigit("400012345678901");
    EXPECT_TRUE(looksSensitive(card.substr(0, 8) + std::string(99000, ' ') + card.substr(8)));
    EXPECT_FALSE(looksSensitive(card.substr(0, 8) + std::string(99000, ' ') + "x" + card.substr(8)));
}

} // namespace
} // namespace tarvello
