#include "Query/QueryParser.h"

#include "Support/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>
#include <vector>

namespace tarvello::QueryParser {

namespace {

// Everything here works on user-perceived characters (grapheme clusters), so a
// quote or a dash carrying a combining mark is not taken for the plain sign.
using Chars = std::vector<std::string>;

constexpr std::string_view kQuote = "\"";
constexpr std::size_t kMaxTerms = 10;
constexpr std::size_t kMaxTermLength = 64;
// 2^63: the first double that no longer fits a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

char32_t firstScalar(std::string_view character) {
    const std::u32string scalars = text::toUtf32(character);
    return scalars.empty() ? U'\0' : scalars.front();
}

std::string joined(Chars::const_iterator first, Chars::const_iterator last) {
    std::string out;
    for (auto it = first; it != last; ++it)
        out += *it;
    return out;
}

bool isQuoted(const Chars& chars, std::size_t minimumLength) {
    return chars.size() >= minimumLength && chars.front() == kQuote && chars.back() == kQuote;
}

// Splits at whitespace outside double quotes. Quotes stay part of their tokens;
// an unclosed quote runs to the end of the text.
std::vector<std::string> tokenize(std::string_view input) {
    std::vector<std::string> tokens;
    std::string current;
    bool insideQuotes = false;
    for (const std::string& ch : text::graphemes(input)) {
        if (ch == kQuote) {
            current += ch;
            insideQuotes = !insideQuotes;
        } else if (!insideQuotes && text::isWhitespaceOrNewline(firstScalar(ch))) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// A modification-date range: the lower bound always, the upper one when the range is closed.
struct DateRange {
    Date after;
    std::optional<Date> before;
};

// A typed day in the calendar's time zone, strictly "yyyy-MM-dd", at its start.
std::optional<Date> readDay(std::string_view value, const Calendar& calendar) {
    return calendar.parseDay(value);
}

std::optional<DateRange> dateRange(std::string_view value, Date now, const Calendar& calendar) {
    const std::string v = text::lower(value);
    const Date start = calendar.startOfDay(now);
    // Days are added through the calendar, so midnight stays midnight across a DST change.
    auto daysBack = [&](int days) { return calendar.addingDays(start, -days); };
    if (v == "today") return DateRange{start, std::nullopt};
    if (v == "yesterday") return DateRange{daysBack(1), start};
    if (v == "week" || v == "thisweek") return DateRange{daysBack(7), std::nullopt};
    if (v == "lastweek") return DateRange{daysBack(14), daysBack(7)};
    if (v == "month" || v == "thismonth") return DateRange{daysBack(30), std::nullopt};
    if (v == "lastmonth") return DateRange{daysBack(60), daysBack(30)};
    if (v == "year") return DateRange{calendar.addingYears(start, -1), std::nullopt};
    if (auto day = readDay(v, calendar)) return DateRange{*day, calendar.addingDays(*day, 1)};
    return std::nullopt;
}

// The whole text as a floating-point number, read the way the C library reads
// numbers in the "C" locale ("1.5", "2e3", "+4", "0x10"); nothing else.
std::optional<double> readNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // strtod skips leading white space; a number must start at the first character.
    if (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')) return std::nullopt;
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = strtod_l(s.c_str(), &end, cLocale);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

// The "size" filter: ">n", "<n" or "n" (about: within 10 %), with an optional
// decimal unit. Returns false when the value is not a size; the query is left as it was.
bool readSize(std::string_view value, Query& query) {
    std::string v = text::lower(value);
    char comparison = '~';
    if (!v.empty() && (v.front() == '>' || v.front() == '<')) {
        comparison = v.front();
        v.erase(0, 1);
    }
    double multiplier = 1;
    static constexpr std::array<std::pair<std::string_view, double>, 4> kUnits{{
        {"gb", 1e9},
        {"mb", 1e6},
        {"kb", 1e3},
        {"b", 1},
    }};
    for (const auto& [suffix, factor] : kUnits) {
        if (std::string_view(v).ends_with(suffix)) {
            v.erase(v.size() - suffix.size());
            multiplier = factor;
            break;
        }
    }
    const std::optional<double> number = readNumber(v);
    if (!number || !(*number >= 0)) return false;
    // Infinite sizes and byte counts beyond 64 bits are refused like any other non-size.
    const double bytes = std::trunc(*number * multiplier);
    if (!(bytes < kInt64Limit)) return false;
    const auto count = static_cast<std::int64_t>(bytes);
    if (comparison == '>') {
        query.minSize = count;
    } else if (comparison == '<') {
        query.maxSize = count;
    } else {
        const double upper = static_cast<double>(count) * 1.1;
        if (!(upper < kInt64Limit)) return false;
        query.minSize = static_cast<std::int64_t>(static_cast<double>(count) * 0.9);
        query.maxSize = static_cast<std::int64_t>(upper);
    }
    return true;
}

// Offers one token to the key:value filters. Returns true when the token was a
// filter the parser understood and is to be removed from the words.
bool readFilter(const std::string& token, Query& query, std::vector<std::string>& nameValues, Date now,
                const Calendar& calendar) {
    const Chars chars = text::graphemes(token);
    const auto colon = std::find(chars.begin(), chars.end(), ":");
    if (colon == chars.end() || colon == chars.begin()) return false;
    const std::string key = text::lower(joined(chars.begin(), colon));
    Chars valueChars(colon + 1, chars.end());
    if (isQuoted(valueChars, 2)) {
        // A quoted value marks the query as typed even when the filter is refused below.
        valueChars = Chars(valueChars.begin() + 1, valueChars.end() - 1);
        query.exact = true;
    }
    const std::string value = joined(valueChars.begin(), valueChars.end());
    if (value.empty()) return false;

    if (key == "name") {
        query.nameOnly = true;
        query.exact = true;
        nameValues.push_back(value);
        return true;
    }
    if (key == "size") {
        if (!readSize(value, query)) return false;
        query.exact = true;
        return true;
    }
    if (key == "kind" || key == "type") {
        const std::string lowered = text::lower(value);
        std::optional<FileKind> kind = fileKind::fromRawValue(lowered);
        if (!kind) {
            const auto& words = fileKind::words();
            if (auto it = words.find(lowered); it != words.end()) kind = it->second;
        }
        if (!kind) return false;
        query.kind = kind;
        return true;
    }
    if (key == "ext") {
        std::string ext = text::lower(value);
        const auto first = ext.find_first_not_of('.');
        ext = first == std::string::npos ? std::string()
                                         : ext.substr(first, ext.find_last_not_of('.') - first + 1);
        query.extensions.insert(std::move(ext));
        return true;
    }
    if (key == "in") {
        query.folder = value;
        return true;
    }
    if (key == "modified" || key == "changed") {
        const std::optional<DateRange> range = dateRange(value, now, calendar);
        if (!range) return false;
        query.modifiedAfter = range->after;
        query.modifiedBefore = range->before;
        return true;
    }
    if (key == "after" || key == "since") {
        const std::optional<Date> day = readDay(value, calendar);
        if (!day) return false;
        query.modifiedAfter = day;
        return true;
    }
    if (key == "before") {
        const std::optional<Date> day = readDay(value, calendar);
        if (!day) return false;
        query.modifiedBefore = day;
        return true;
    }
    // Any other key, such as the scheme of a web address, leaves the token a word.
    return false;
}

// Quoted phrases lose their outer quotes and count as explicit syntax; stray
// quotes are dropped from every other token.
void unquote(std::vector<std::string>& tokens, Query& query) {
    for (std::string& token : tokens) {
        const Chars chars = text::graphemes(token);
        if (isQuoted(chars, 3)) {
            token = joined(chars.begin() + 1, chars.end() - 1);
            query.exact = true;
        } else {
            std::string stripped;
            for (const std::string& ch : chars) {
                if (ch != kQuote) stripped += ch;
            }
            token = std::move(stripped);
        }
    }
}

bool isExclusion(const std::string& token) {
    const Chars chars = text::graphemes(token);
    return chars.size() >= 2 && chars[0] == "-" && text::isLetterOrNumber(firstScalar(chars[1]));
}

// "-word" tokens become exclusions, but only beside at least one ordinary word;
// when every token is one, they all stay search words, dash included.
void readExclusions(std::vector<std::string>& tokens, Query& query) {
    const auto count = static_cast<std::size_t>(std::count_if(tokens.begin(), tokens.end(), isExclusion));
    if (count == 0 || count == tokens.size()) return;
    std::vector<std::string> kept;
    for (std::string& token : tokens) {
        if (isExclusion(token)) {
            query.excluded.push_back(token.substr(1)); // "-" is one byte
        } else {
            kept.push_back(std::move(token));
        }
    }
    tokens = std::move(kept);
    query.exact = true;
}

struct DatePhrase {
    std::array<std::string_view, 2> words;
    std::size_t wordCount;
    std::string_view range;
};

constexpr std::array<DatePhrase, 6> kDatePhrases{{
    {{"last", "week"}, 2, "lastweek"},
    {{"last", "month"}, 2, "lastmonth"},
    {{"this", "week"}, 2, "week"},
    {{"this", "month"}, 2, "month"},
    {{"yesterday", ""}, 1, "yesterday"},
    {{"today", ""}, 1, "today"},
}};

// At most one date phrase applies, and only beside another word and when no
// filter has set the lower date bound.
void readDatePhrase(std::vector<std::string>& tokens, Query& query, Date now, const Calendar& calendar) {
    std::vector<std::string> lowered;
    lowered.reserve(tokens.size());
    for (const std::string& token : tokens)
        lowered.push_back(text::lower(token));
    for (const DatePhrase& phrase : kDatePhrases) {
        if (query.modifiedAfter) return;
        const std::size_t n = phrase.wordCount;
        if (tokens.size() <= n) continue;
        for (std::size_t i = 0; i + n <= tokens.size(); ++i) {
            bool matches = true;
            for (std::size_t w = 0; w < n && matches; ++w)
                matches = lowered[i + w] == phrase.words[w];
            if (!matches) continue;
            const std::optional<DateRange> range = dateRange(phrase.range, now, calendar);
            if (!range) break;
            query.modifiedAfter = range->after;
            query.modifiedBefore = range->before;
            const auto from = static_cast<std::ptrdiff_t>(i);
            const auto to = static_cast<std::ptrdiff_t>(i + n);
            tokens.erase(tokens.begin() + from, tokens.begin() + to);
            lowered.erase(lowered.begin() + from, lowered.begin() + to);
            break;
        }
    }
}

// The last kind word of the text sets the kind, unless a filter already did or
// it is the only word.
void readKindWord(std::vector<std::string>& tokens, Query& query) {
    if (query.kind || tokens.size() < 2) return;
    const auto& words = fileKind::words();
    for (std::size_t i = tokens.size(); i-- > 0;) {
        if (auto it = words.find(text::lower(tokens[i])); it != words.end()) {
            query.kind = it->second;
            query.kindWord = tokens[i];
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

} // namespace

Query parse(std::string_view input, Date now, const Calendar& calendar) {
    Query query;
    query.raw = std::string(input);

    std::vector<std::string> tokens;
    std::vector<std::string> nameValues;
    for (std::string& token : tokenize(input)) {
        if (!readFilter(token, query, nameValues, now, calendar)) tokens.push_back(std::move(token));
    }
    tokens.insert(tokens.end(), nameValues.begin(), nameValues.end());

    if (std::find(tokens.begin(), tokens.end(), "OR") != tokens.end()) {
        std::vector<std::string> alternatives;
        for (const std::string& token : tokens) {
            if (token != "OR") alternatives.push_back(token);
        }
        if (alternatives.size() >= 2) {
            tokens = std::move(alternatives);
            query.matchAny = true;
            query.exact = true;
        }
    }

    unquote(tokens, query);
    std::erase_if(tokens, [](const std::string& token) { return token.empty(); });
    readExclusions(tokens, query);
    readDatePhrase(tokens, query, now, calendar);
    readKindWord(tokens, query);

    const std::size_t count = std::min(tokens.size(), kMaxTerms);
    query.terms.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        query.terms.push_back(text::graphemePrefix(tokens[i], kMaxTermLength));
    return query;
}

} // namespace tarvello::QueryParser
