#include "Clipboard/TokenShapes.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarvello::TokenShapes {
namespace {

// The character classes of the shapes, as bits of one table over the bytes.
enum Class : unsigned char {
    alnum = 1,           // A–Z, a–z, 0–9
    upperOrDigit = 2,    // A–Z, 0–9
    alnumUnderscore = 4, // alnum and "_"
    alnumHyphen = 8,     // alnum and "-"
    base64Url = 16,      // alnum, "_" and "-"
};

constexpr std::array<unsigned char, 256> classTable = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        const bool letterOrDigit = upper || digit || (c >= 'a' && c <= 'z');
        unsigned char bits = 0;
        if (letterOrDigit) bits |= alnum | alnumUnderscore | alnumHyphen | base64Url;
        if (upper || digit) bits |= upperOrDigit;
        if (c == '_') bits |= alnumUnderscore | base64Url;
        if (c == '-') bits |= alnumHyphen | base64Url;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

bool allOf(std::string_view s, Class allowed) {
    return std::all_of(s.begin(), s.end(), [allowed](char c) {
        return (classTable[static_cast<unsigned char>(c)] & allowed) != 0;
    });
}

struct Shape {
    std::string_view prefix;
    std::size_t minimum; // characters after the prefix
    bool exact;          // exactly `minimum` characters
    Class allowed;
};

constexpr std::array<Shape, 12> shapes{{
    {"sk-", 20, false, base64Url},               // an AI-model service's secret API key
    {"sk_live_", 16, false, alnum},              // a payment provider's secret key, live mode
    {"sk_test_", 16, false, alnum},              // … and test mode
    {"ghp_", 30, false, alnum},                  // a source host's classic personal access token
    {"github_pat_", 30, false, alnumUnderscore}, // … and its fine-grained token
    {"xoxb-", 10, false, alnumHyphen},           // team-chat tokens: bot, app, user,
    {"xoxa-", 10, false, alnumHyphen},           // refresh and session
    {"xoxp-", 10, false, alnumHyphen},
    {"xoxr-", 10, false, alnumHyphen},
    {"xoxs-", 10, false, alnumHyphen},
    {"AKIA", 16, true, upperOrDigit}, // a cloud provider's access-key identifier
    {"AIza", 30, false, base64Url},   // a cloud provider's API key
}};

} // namespace

bool isAccessToken(std::string_view text) {
    for (const Shape& shape : shapes) {
        if (!text.starts_with(shape.prefix)) continue;
        const std::string_view rest = text.substr(shape.prefix.size());
        if (shape.exact ? rest.size() != shape.minimum : rest.size() < shape.minimum) continue;
        if (allOf(rest, shape.allowed)) return true;
    }
    return false;
}

bool isWebToken(std::string_view text) {
    if (!text.starts_with("eyJ")) return false;
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view header = text.substr(3, first - 3);
    const std::string_view payload = text.substr(first + 1, second - first - 1);
    const std::string_view signature = text.substr(second + 1);
    return header.size() >= 5 && payload.size() >= 5 && signature.size() >= 5 && allOf(header, base64Url) &&
           allOf(payload, base64Url) && allOf(signature, base64Url);
}

} // namespace tarvello::TokenShapes
