/*
 * Feeds query texts to QueryParser::parse and compares the whole resulting Query, field by field,
 * with a hand-written one. Most tests are tables of Case rows that go through expectParses, which
 * fills in the raw text, passes a fixed moment and calendar, and compares. Because the whole value
 * is compared, a field that a row leaves out must come back at its default, so each row also
 * proves what the parser did not set. Many rows pin the order of the parsing steps, since filters,
 * exclusions, date phrases, kind words and the term limit each change what the next step sees.
 * PrintTo stands in the namespace of Query because GoogleTest finds it there by argument-dependent
 * lookup.
 */
#include "Query/QueryParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// The cases name only the fields they set, through designated initializers;
// g++ 12 warns about every field left to its default there.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarvello {

// Readable failure output for whole-query comparisons.
void PrintTo(const Query& q, std::ostream* os) {
    // Prints a date as UTC down to the minute, or "none" when it is unset, so a bound that is off
    // by a time zone offset shows up directly as a shifted hour.
    auto date = [](const std::optional<Date>& d) -> std::string {
        if (!d) return "none";
        using namespace std::chrono;
        const auto seconds = static_cast<long long>(d->secondsSince1970);
        // floor rounds towards the past, unlike a plain integer division, so the time of day
        // computed below stays between 0 and 86399 for moments before 1970 too.
        const sys_days day = floor<days>(sys_seconds(std::chrono::seconds(seconds)));
        const year_month_day ymd(day);
        const long long rest = seconds - static_cast<long long>(day.time_since_epoch().count()) * 86400;
        char buffer[64];
        // The seconds left in the day are split into hours and minutes: 48600 gives 48600 / 3600 =
        // 13 and 48600 % 3600 / 60 = 30, printed as 13:30Z.
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lldZ", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()), rest / 3600, rest % 3600 / 60);
        return buffer;
    };
    // Puts each item in its own guillemets, so a term with a space in it, such as «annual report»,
    // cannot be mistaken for two terms.
    auto list = [](const auto& items) {
        std::string out = "[";
        for (const auto& item : items)
            out += "«" + item + "» ";
        return out + "]";
    };
    *os << "{terms " << list(q.terms) << " kind "
        << (q.kind ? std::string(fileKind::rawValue(*q.kind)) : std::string("none")) << " ext "
        << list(q.extensions) << " folder " << q.folder.value_or("none") << " after " << date(q.modifiedAfter)
        << " before " << date(q.modifiedBefore) << " raw «" << q.raw << "» kindWord "
        << q.kindWord.value_or("none") << " matchAny " << q.matchAny << " nameOnly " << q.nameOnly
        << " excluded " << list(q.excluded) << " minSize "
        << (q.minSize ? std::to_string(*q.minSize) : std::string("none")) << " maxSize "
        << (q.maxSize ? std::to_string(*q.maxSize) : std::string("none")) << " exact " << q.exact << "}";
}

namespace {

// A moment given in UTC, computed without the calendar under test.
Date utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    // Counts whole days since 1970-01-01 with std::chrono alone, so a mistake in Calendar cannot
    // hide in the expected values as well. For example, utc(1970, 1, 2, 1) is 1 * 86400 + 3600 =
    // 90000 seconds.
    const sys_days day = year{y} / month{m} / std::chrono::day{d};
    return Date(static_cast<double>(day.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60);
}

// One table row. An expected value of {} stands for a query in which nothing but the raw text is
// set.
struct Case {
    std::string input;
    Query expected; // `raw` is filled in from `input`
};

// Runs each row with the given moment and calendar. A mismatch does not end the loop, so one run
// reports all failing rows, each with its input in the trace.
void expectParses(const std::vector<Case>& cases, Date now, const Calendar& calendar) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input «" + c.input + "»");
        // The row is const, so the raw text is set on a copy. It is the input unchanged, with its
        // quotes, spaces and filters, even when those leave no trace in the terms.
        Query expected = c.expected;
        expected.raw = c.input;
        EXPECT_EQ(QueryParser::parse(c.input, now, calendar), expected);
    }
}

// Wednesday 2024-05-15 13:30 UTC; the day starts at 00:00 UTC.
const Date kNow = utc(2024, 5, 15, 13, 30);

// Shorthand for tables in which the time zone plays no part. The fixed moment keeps relative dates
// such as "today" the same on any day the tests run.
void expectParses(const std::vector<Case>& cases) {
    expectParses(cases, kNow, Calendar::utc());
}

// Joins n copies of s, and gives an empty string when n is zero or less.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST(QueryParserTests, TokensAndQuotes) {
    // Tabs, newlines and the no-break space separate tokens just as spaces do. A quote inside a
    // token only protects the spaces up to the next quote: a"b c"d becomes the single term "ab cd"
    // and does not make the query exact. That takes a token that starts and ends with a quote and
    // has something in between, so a bare "" vanishes without a mark.
    expectParses({
        {"", {}},
        {"   ", {}},
        {"a\tb\nc\u00A0d", {.terms = {"a", "b", "c", "d"}}},
        {"\"annual report\" 2023", {.terms = {"annual report", "2023"}, .exact = true}},
        {"\"x\"", {.terms = {"x"}, .exact = true}},
        {"\"\"", {}},
        {"report \"\"", {.terms = {"report"}}},
        // An unclosed quote runs to the end; its stray quote is dropped, so it is no phrase.
        {"\"annual report", {.terms = {"annual report"}}},
        {"a\"b c\"d e", {.terms = {"ab cd", "e"}}},
        {"\"a b\" \"c", {.terms = {"a b", "c"}, .exact = true}},
        // The inner quote of a three-quote token stays.
        {"\"a\"b\"", {.terms = {"a\"b"}, .exact = true}},
    });
    // A query can be empty although its raw text is not: the three spaces are still kept in raw.
    EXPECT_TRUE(QueryParser::parse("   ", kNow, Calendar::utc()).isEmpty());
}

TEST(QueryParserTests, KindWords) {
    // A kind word is taken out of the terms only if another term remains, and kindWord keeps the
    // spelling the user typed, as "PDFs" shows. With "docs docs" the second word becomes the kind
    // and the first one serves as its company. The quoted "pdf" also sets exact, because the
    // quotes are noted before they are removed.
    expectParses({
        {"report pdf", {.terms = {"report"}, .kind = FileKind::pdf, .kindWord = "pdf"}},
        {"pdf report", {.terms = {"report"}, .kind = FileKind::pdf, .kindWord = "pdf"}},
        {"Report PDFs", {.terms = {"Report"}, .kind = FileKind::pdf, .kindWord = "PDFs"}},
        // Alone, a kind word is what the user is looking for.
        {"pdfs", {.terms = {"pdfs"}}},
        {"songs", {.terms = {"songs"}}},
        // The last kind word in the text wins; the earlier one stays a word.
        {"photos pdf", {.terms = {"photos"}, .kind = FileKind::pdf, .kindWord = "pdf"}},
        {"docs docs", {.terms = {"docs"}, .kind = FileKind::document, .kindWord = "docs"}},
        {"pictures of cats", {.terms = {"of", "cats"}, .kind = FileKind::image, .kindWord = "pictures"}},
        {"old slides", {.terms = {"old"}, .kind = FileKind::presentation, .kindWord = "slides"}},
        {"my app", {.terms = {"my"}, .kind = FileKind::app, .kindWord = "app"}},
        {"review code", {.terms = {"review"}, .kind = FileKind::code, .kindWord = "code"}},
        // "text" and "other" have no kind word.
        {"notes text", {.terms = {"notes", "text"}}},
        {"other notes", {.terms = {"other", "notes"}}},
        // A filter has set the kind: plural words stay terms.
        {"kind:pdf report pdfs", {.terms = {"report", "pdfs"}, .kind = FileKind::pdf}},
        // A quoted kind word is still a kind word once its quotes are gone.
        {"report \"pdf\"", {.terms = {"report"}, .kind = FileKind::pdf, .kindWord = "pdf", .exact = true}},
    });
}

TEST(QueryParserTests, Filters) {
    // Keys match in any case. A repeated kind or in filter overwrites the earlier one, while ext
    // values add up. An ext value is lower-cased and loses the dots at both ends but not the inner
    // ones, so "..md." becomes "md" and "tar.gz" stays whole. The kind filter takes raw values as
    // well as kind words, which is how "text" and "other" can be reached here but not as plain
    // words. Among the filters in this table only name makes the query exact.
    expectParses({
        {"kind:pdf", {.kind = FileKind::pdf}},
        {"kind:PDF x", {.terms = {"x"}, .kind = FileKind::pdf}},
        {"type:text notes", {.terms = {"notes"}, .kind = FileKind::text}},
        {"type:other notes", {.terms = {"notes"}, .kind = FileKind::other}},
        {"kind:Images beach", {.terms = {"beach"}, .kind = FileKind::image}},
        {"kind:pdf kind:image x", {.terms = {"x"}, .kind = FileKind::image}},
        {"kind:foo beach", {.terms = {"kind:foo", "beach"}}},
        {"ext:.PDF ext:docx", {.extensions = {"pdf", "docx"}}},
        {"ext:tar.gz", {.extensions = {"tar.gz"}}},
        {"report ext:..md.", {.terms = {"report"}, .extensions = {"md"}}},
        {"in:~/Work", {.folder = "~/Work"}},
        {"IN:Work x", {.terms = {"x"}, .folder = "Work"}},
        {"in:a in:b x", {.terms = {"x"}, .folder = "b"}},
        // The name values come last, in the order they were typed.
        {"name:a report name:b", {.terms = {"report", "a", "b"}, .nameOnly = true, .exact = true}},
        {"NAME:Plan", {.terms = {"Plan"}, .nameOnly = true, .exact = true}},
        // Unknown keys, keys without a value and a leading colon leave the token a word.
        {"http://example.com/a", {.terms = {"http://example.com/a"}}},
        {":foo", {.terms = {":foo"}}},
        {"foo: bar", {.terms = {"foo:", "bar"}}},
        {"name:", {.terms = {"name:"}}},
        {"in: x", {.terms = {"in:", "x"}}},
    });
}

TEST(QueryParserTests, QuotedFilterValues) {
    // Quotes around a value make the query exact even for kind, in, ext and modified, which do not
    // do so by themselves. The mark is set whether or not the filter is accepted, and a refused
    // token goes back to the terms without its quotes. An empty quoted value counts as well, so
    // name:"" is exact while a lone "" is not.
    expectParses({
        {"name:\"Q3 plan\" budget", {.terms = {"budget", "Q3 plan"}, .nameOnly = true, .exact = true}},
        {"in:\"My Files\" x", {.terms = {"x"}, .folder = "My Files", .exact = true}},
        {"kind:\"pdf\" beach", {.terms = {"beach"}, .kind = FileKind::pdf, .exact = true}},
        {"ext:\".Md\"", {.extensions = {"md"}, .exact = true}},
        {"size:\">10mb\"", {.minSize = 10'000'000, .exact = true}},
        {"modified:\"yesterday\" x",
         {.terms = {"x"},
          .modifiedAfter = utc(2024, 5, 14),
          .modifiedBefore = utc(2024, 5, 15),
          .exact = true}},
        // A refused filter keeps its token; the quoted value has marked the query all the same.
        {"kind:\"foo\" beach", {.terms = {"kind:foo", "beach"}, .exact = true}},
        {"size:\"big\"", {.terms = {"size:big"}, .exact = true}},
        {"foo:\"bar\"", {.terms = {"foo:bar"}, .exact = true}},
        {"name:\"\"", {.terms = {"name:"}, .exact = true}},
        // An unclosed quote in a value is no quoted value.
        {"name:\"Q3 plan", {.terms = {"Q3 plan"}, .nameOnly = true, .exact = true}},
    });
}

TEST(QueryParserTests, SizeRanges) {
    // Units are decimal, so 2kb is 2000 bytes, and a size without a comparison means ten percent
    // either way: 1800 to 2200. The count is cut to whole bytes before the ten percent are
    // applied: 1.5 becomes 1, and 0.9 and 1.1 are cut again to 0 and 1. Filters apply in typed
    // order and crossed bounds stay as they are, as in "size:2mb size:>3mb". A count of 9e18 still
    // fits a signed 64-bit number, whose limit is about 9.22e18, but its upper bound of 9.9e18
    // does not, so only the form with ">" is accepted.
    expectParses({
        {"size:>10mb", {.minSize = 10'000'000, .exact = true}},
        {"size:<1.5gb", {.maxSize = 1'500'000'000, .exact = true}},
        {"size:2kb", {.minSize = 1'800, .maxSize = 2'200, .exact = true}},
        {"size:2KB", {.minSize = 1'800, .maxSize = 2'200, .exact = true}},
        {"size:2e3", {.minSize = 1'800, .maxSize = 2'200, .exact = true}},
        {"size:10", {.minSize = 9, .maxSize = 11, .exact = true}},
        {"size:0.5kb", {.minSize = 450, .maxSize = 550, .exact = true}},
        {"size:1.5", {.minSize = 0, .maxSize = 1, .exact = true}},
        {"size:>5b", {.minSize = 5, .exact = true}},
        {"size:>0", {.minSize = 0, .exact = true}},
        {"size:>9e18", {.minSize = 9'000'000'000'000'000'000, .exact = true}},
        {"size:10mb report",
         {.terms = {"report"}, .minSize = 9'000'000, .maxSize = 11'000'000, .exact = true}},
        // Both bounds from two filters; "about" replaces both, a comparison only its own.
        {"size:>1mb size:<5mb", {.minSize = 1'000'000, .maxSize = 5'000'000, .exact = true}},
        {"size:<5mb size:2mb", {.minSize = 1'800'000, .maxSize = 2'200'000, .exact = true}},
        {"size:2mb size:>3mb", {.minSize = 3'000'000, .maxSize = 2'200'000, .exact = true}},
        // Refused sizes stay words and do not make the query exact.
        {"size:big", {.terms = {"size:big"}}},
        {"size:-5", {.terms = {"size:-5"}}},
        {"size:>", {.terms = {"size:>"}}},
        {"size:mb", {.terms = {"size:mb"}}},
        {"size:1gbb", {.terms = {"size:1gbb"}}},
        {"size:>>1", {.terms = {"size:>>1"}}},
        {"size:nan", {.terms = {"size:nan"}}},
        {"size:inf", {.terms = {"size:inf"}}},
        {"size:>99999999999999999999", {.terms = {"size:>99999999999999999999"}}},
        {"size:10gbgb", {.terms = {"size:10gbgb"}}},
        // 1.1 times the count no longer fits 64 bits.
        {"size:9e18", {.terms = {"size:9e18"}}},
        {"size:\" 10\"", {.terms = {"size: 10"}, .exact = true}},
    });
}

TEST(QueryParserTests, OrPlacement) {
    // One accepted "OR" turns the whole query into alternatives, so "a b OR c" matches any of the
    // three, and every unquoted "OR" is then dropped from the terms. Filters other than name do
    // not count as alternatives, which leaves "kind:pdf OR report" with one and keeps its "OR" as
    // a word. An exclusion does count: "a OR -b" has two alternatives when they are counted, and
    // only afterwards does "b" move to the excluded words.
    expectParses({
        {"a OR b", {.terms = {"a", "b"}, .matchAny = true, .exact = true}},
        {"a OR b OR c", {.terms = {"a", "b", "c"}, .matchAny = true, .exact = true}},
        {"a b OR c", {.terms = {"a", "b", "c"}, .matchAny = true, .exact = true}},
        {"a OR OR b", {.terms = {"a", "b"}, .matchAny = true, .exact = true}},
        // Fewer than two alternatives: "OR" is a word.
        {"OR b", {.terms = {"OR", "b"}}},
        {"a OR", {.terms = {"a", "OR"}}},
        {"OR", {.terms = {"OR"}}},
        {"OR OR", {.terms = {"OR", "OR"}}},
        {"kind:pdf OR report", {.terms = {"OR", "report"}, .kind = FileKind::pdf}},
        // Only upper-case, unquoted "OR" joins alternatives.
        {"a or b", {.terms = {"a", "or", "b"}}},
        {"a Or b", {.terms = {"a", "Or", "b"}}},
        {"a \"OR\" b", {.terms = {"a", "OR", "b"}, .exact = true}},
        // Name values count as alternatives too.
        {"name:a OR name:b", {.terms = {"a", "b"}, .matchAny = true, .nameOnly = true, .exact = true}},
        {"a OR -b", {.terms = {"a"}, .matchAny = true, .excluded = {"b"}, .exact = true}},
    });
}

TEST(QueryParserTests, ExclusionsAndLoneDash) {
    // An exclusion needs at least one term without a dash beside it; otherwise nothing is excluded
    // and the query is not exact. The dash itself is not stored, and the rest keeps its case and
    // its accents as typed. In "-old pdf" the exclusion is gone by the time kind words are looked
    // for, so "pdf" stands alone and stays a term.
    expectParses({
        {"report -old", {.terms = {"report"}, .excluded = {"old"}, .exact = true}},
        {"-Old report -3d", {.terms = {"report"}, .excluded = {"Old", "3d"}, .exact = true}},
        {"report -Ölkanne", {.terms = {"report"}, .excluded = {"Ölkanne"}, .exact = true}},
        // A decomposed accented letter is still a letter.
        {"report -e\u0301t\u00e9", {.terms = {"report"}, .excluded = {"e\u0301t\u00e9"}, .exact = true}},
        {"report -\"old files\"", {.terms = {"report"}, .excluded = {"old files"}, .exact = true}},
        // Only exclusions: they stay search words, dash included.
        {"-old", {.terms = {"-old"}}},
        {"-old -new", {.terms = {"-old", "-new"}}},
        // A lone dash, or a dash not followed by a letter or number, is a word.
        {"a -", {.terms = {"a", "-"}}},
        {"report - old", {.terms = {"report", "-", "old"}}},
        {"report --old", {.terms = {"report", "--old"}}},
        {"report -_tmp", {.terms = {"report", "-_tmp"}}},
        // Exclusions leave before the kind word and the date phrase look for company.
        {"-old pdf", {.terms = {"pdf"}, .excluded = {"old"}, .exact = true}},
        {"-old report pdf",
         {.terms = {"report"}, .kind = FileKind::pdf, .kindWord = "pdf", .excluded = {"old"}, .exact = true}},
        {"-old today", {.terms = {"today"}, .excluded = {"old"}, .exact = true}},
    });
}

TEST(QueryParserTests, DatePhrasesAndFilters) {
    // Midnight at the start of the day of kNow, from which the relative ranges below are counted
    // back.
    const Date start = utc(2024, 5, 15);
    // A week is 7 days and a month 30, counted from the start of today: "last week" runs from 14
    // to 7 days back, 1 May to 8 May, and "last month" from 60 to 30 days back, 16 March to 15
    // April. A year is a calendar step instead: 15 May 2023 is 366 days back, because 29 February
    // 2024 lies in between. A phrase needs its words side by side and another term next to it. A
    // single date ends at the following midnight, while after and since begin at the midnight of
    // the day they name.
    expectParses({
        {"report today", {.terms = {"report"}, .modifiedAfter = start}},
        {"today", {.terms = {"today"}}},
        {"last week", {.terms = {"last", "week"}}},
        {"report last week",
         {.terms = {"report"}, .modifiedAfter = utc(2024, 5, 1), .modifiedBefore = utc(2024, 5, 8)}},
        {"Report Last WEEK",
         {.terms = {"Report"}, .modifiedAfter = utc(2024, 5, 1), .modifiedBefore = utc(2024, 5, 8)}},
        {"last week report",
         {.terms = {"report"}, .modifiedAfter = utc(2024, 5, 1), .modifiedBefore = utc(2024, 5, 8)}},
        // The phrase goes first, so the lone "pdf" is no kind word.
        {"pdf last week",
         {.terms = {"pdf"}, .modifiedAfter = utc(2024, 5, 1), .modifiedBefore = utc(2024, 5, 8)}},
        {"report last month",
         {.terms = {"report"}, .modifiedAfter = utc(2024, 3, 16), .modifiedBefore = utc(2024, 4, 15)}},
        {"report this week", {.terms = {"report"}, .modifiedAfter = utc(2024, 5, 8)}},
        {"report this month", {.terms = {"report"}, .modifiedAfter = utc(2024, 4, 15)}},
        {"report yesterday",
         {.terms = {"report"}, .modifiedAfter = utc(2024, 5, 14), .modifiedBefore = start}},
        // One phrase at most, tried in a fixed order.
        {"report today yesterday",
         {.terms = {"report", "today"}, .modifiedAfter = utc(2024, 5, 14), .modifiedBefore = start}},
        {"report last week this month",
         {.terms = {"report", "this", "month"},
          .modifiedAfter = utc(2024, 5, 1),
          .modifiedBefore = utc(2024, 5, 8)}},
        {"last report week", {.terms = {"last", "report", "week"}}},
        {"week report", {.terms = {"week", "report"}}},
        // Filters.
        {"budget modified:yesterday",
         {.terms = {"budget"}, .modifiedAfter = utc(2024, 5, 14), .modifiedBefore = start}},
        {"modified:2024-03-01", {.modifiedAfter = utc(2024, 3, 1), .modifiedBefore = utc(2024, 3, 2)}},
        {"changed:2024-02-29", {.modifiedAfter = utc(2024, 2, 29), .modifiedBefore = utc(2024, 3, 1)}},
        {"modified:ThisWeek", {.modifiedAfter = utc(2024, 5, 8)}},
        {"modified:week", {.modifiedAfter = utc(2024, 5, 8)}},
        {"modified:month", {.modifiedAfter = utc(2024, 4, 15)}},
        {"modified:LASTMONTH", {.modifiedAfter = utc(2024, 3, 16), .modifiedBefore = utc(2024, 4, 15)}},
        {"modified:year", {.modifiedAfter = utc(2023, 5, 15)}},
        {"modified:fortnight", {.terms = {"modified:fortnight"}}},
        {"since:2024-01-01", {.modifiedAfter = utc(2024, 1, 1)}},
        {"after:2024-01-01 before:2024-02-01 x",
         {.terms = {"x"}, .modifiedAfter = utc(2024, 1, 1), .modifiedBefore = utc(2024, 2, 1)}},
        // An open range clears an earlier upper bound.
        {"before:2024-06-01 modified:today", {.modifiedAfter = start}},
        {"before:2024-06-01 report today", {.terms = {"report"}, .modifiedAfter = start}},
        // A lower bound from a filter keeps the phrase a pair of words.
        {"after:2024-01-01 report today", {.terms = {"report", "today"}, .modifiedAfter = utc(2024, 1, 1)}},
        {"modified:2024-03-01 report last week",
         {.terms = {"report", "last", "week"},
          .modifiedAfter = utc(2024, 3, 1),
          .modifiedBefore = utc(2024, 3, 2)}},
        // Dates must be real days in the strict form.
        {"since:2024-02-30", {.terms = {"since:2024-02-30"}}},
        {"after:2024-3-1", {.terms = {"after:2024-3-1"}}},
        {"after:yesterday", {.terms = {"after:yesterday"}}},
        {"modified:2023-02-29", {.terms = {"modified:2023-02-29"}}},
    });
}

// Midnight stays midnight when days are counted back over a daylight-saving change.
TEST(QueryParserTests, DatePhrasesAcrossDaylightSavingChanges) {
    {
        // Midnight in Berlin is 23:00 UTC the day before in winter and 22:00 UTC in summer.
        // Counting back 7 times 86400 seconds from 2 April 22:00 would reach 26 March 22:00, which
        // is 23:00 local time, so days have to be counted on the local calendar. That gives 26
        // March 23:00 for "this week".
        SCOPED_TRACE("Berlin, a few days after clocks went forward on 2024-03-31");
        const Calendar berlin("Europe/Berlin");
        const Date now = utc(2024, 4, 3, 13); // 15:00 CEST
        expectParses(
            {
                {"report today", {.terms = {"report"}, .modifiedAfter = utc(2024, 4, 2, 22)}},
                {"report yesterday",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 4, 1, 22),
                  .modifiedBefore = utc(2024, 4, 2, 22)}},
                {"report this week", {.terms = {"report"}, .modifiedAfter = utc(2024, 3, 26, 23)}},
                {"report last week",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 3, 19, 23),
                  .modifiedBefore = utc(2024, 3, 26, 23)}},
                {"report this month", {.terms = {"report"}, .modifiedAfter = utc(2024, 3, 3, 23)}},
                {"report last month",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 2, 2, 23),
                  .modifiedBefore = utc(2024, 3, 3, 23)}},
                {"modified:year", {.modifiedAfter = utc(2023, 4, 2, 22)}},
                // The 23-hour day itself.
                {"modified:2024-03-31",
                 {.modifiedAfter = utc(2024, 3, 30, 23), .modifiedBefore = utc(2024, 3, 31, 22)}},
                {"after:2024-03-31", {.modifiedAfter = utc(2024, 3, 30, 23)}},
                {"before:2024-04-01", {.modifiedBefore = utc(2024, 3, 31, 22)}},
            },
            now, berlin);
    }
    {
        // The clocks changed after midnight, so the offset in force now, two hours, is not the one
        // that held when the day began. Using it would put the start of today at 22:00 UTC instead
        // of 23:00.
        SCOPED_TRACE("Berlin, on the day clocks went forward");
        const Calendar berlin("Europe/Berlin");
        const Date now = utc(2024, 3, 31, 10); // 12:00 CEST
        expectParses(
            {
                {"report today", {.terms = {"report"}, .modifiedAfter = utc(2024, 3, 30, 23)}},
                {"report yesterday",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 3, 29, 23),
                  .modifiedBefore = utc(2024, 3, 30, 23)}},
            },
            now, berlin);
    }
    {
        // Yesterday lasted 25 hours here, from 26 October 22:00 to 27 October 23:00 UTC. Going
        // back 24 hours from today's midnight would land at 01:00 local time. The local date is
        // also already one ahead of the UTC date.
        SCOPED_TRACE("Berlin, half past midnight after clocks went back on 2024-10-27");
        const Calendar berlin("Europe/Berlin");
        const Date now = utc(2024, 10, 27, 23, 30); // 2024-10-28 00:30 CET
        expectParses(
            {
                {"report today", {.terms = {"report"}, .modifiedAfter = utc(2024, 10, 27, 23)}},
                {"report yesterday",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 10, 26, 22),
                  .modifiedBefore = utc(2024, 10, 27, 23)}},
            },
            now, berlin);
    }
    {
        // West of Greenwich local midnight falls later in the same UTC day: 04:00 UTC in summer
        // time and 05:00 in winter time. The ranges that reach back past 3 November therefore
        // switch from 05:00 to 04:00.
        SCOPED_TRACE("New York, two days after clocks went back on 2024-11-03");
        const Calendar newYork("America/New_York");
        const Date now = utc(2024, 11, 5, 15); // 10:00 EST
        expectParses(
            {
                {"report today", {.terms = {"report"}, .modifiedAfter = utc(2024, 11, 5, 5)}},
                {"report yesterday",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 11, 4, 5),
                  .modifiedBefore = utc(2024, 11, 5, 5)}},
                {"report this week", {.terms = {"report"}, .modifiedAfter = utc(2024, 10, 29, 4)}},
                {"report last week",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 10, 22, 4),
                  .modifiedBefore = utc(2024, 10, 29, 4)}},
                {"report this month", {.terms = {"report"}, .modifiedAfter = utc(2024, 10, 6, 4)}},
                {"report last month",
                 {.terms = {"report"},
                  .modifiedAfter = utc(2024, 9, 6, 4),
                  .modifiedBefore = utc(2024, 10, 6, 4)}},
                {"modified:year", {.modifiedAfter = utc(2023, 11, 5, 4)}},
                // The 25-hour day.
                {"modified:2024-11-03",
                 {.modifiedAfter = utc(2024, 11, 3, 4), .modifiedBefore = utc(2024, 11, 4, 5)}},
            },
            now, newYork);
    }
    {
        // Taking the date from UTC would make today begin on 5 November at 05:00 UTC, an hour and
        // a half after the current moment.
        SCOPED_TRACE("New York, late evening: the local day is the day before the UTC one");
        const Calendar newYork("America/New_York");
        const Date now = utc(2024, 11, 5, 3, 30); // 2024-11-04 22:30 EST
        expectParses({{"report today", {.terms = {"report"}, .modifiedAfter = utc(2024, 11, 4, 5)}}}, now,
                     newYork);
    }
}

TEST(QueryParserTests, TermLimits) {
    // Three emoji of four bytes and two joiners of three bytes make 18 bytes that count as one
    // character. A cut by bytes or scalars could split the sequence and leave a different picture
    // or broken text.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467"; // one grapheme, five scalars
    const std::string decomposed = "e\u0301";                                // one grapheme, two scalars
    // Made of 23 * 3 + 1 = 70 ASCII characters, so bytes and characters agree and substr below can
    // cut it. The first 64 are 21 whole groups and an "a", which means the cut does not end on a
    // space.
    const std::string phrase = repeated("ab ", 23) + "z";                    // 70 characters
    // A query keeps at most its first 10 terms, each cut to 64 characters as a reader sees them,
    // so 70 decomposed letters shrink to 64 letters of two scalars each. The cut to ten comes
    // last: the name value "z" is lost but nameOnly and exact stay set, and "pdf" in twelfth place
    // still becomes the kind.
    expectParses({
        {"a b c d e f g h i j k", {.terms = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}},
        {repeated("x", 70), {.terms = {repeated("x", 64)}}},
        {repeated("x", 64), {.terms = {repeated("x", 64)}}},
        {repeated(decomposed, 70), {.terms = {repeated(decomposed, 64)}}},
        {repeated(family, 70), {.terms = {repeated(family, 64)}}},
        {"\"" + phrase + "\"", {.terms = {phrase.substr(0, 64)}, .exact = true}},
        // A name value comes after the others and so is the first to fall off.
        {"a b c d e f g h i j name:z",
         {.terms = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, .nameOnly = true, .exact = true}},
        // The kind word is taken before the list is cut.
        {"a b c d e f g h i j k pdf",
         {.terms = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
          .kind = FileKind::pdf,
          .kindWord = "pdf"}},
    });
}

// Parsing never fails, whatever bytes arrive.
TEST(QueryParserTests, OddInputStaysWords) {
    // Covers bytes that are not valid UTF-8, quotes and dashes with little or nothing around them,
    // and combining marks without a base letter. The string with zero bytes is built with an
    // explicit length, because a plain literal would end at its first zero; the 12 includes the
    // terminator of the literal.
    const std::string inputs[] = {
        "\xff\xfe report",
        std::string("a\0b size:1\0", 12),
        "\"",
        ":::",
        "-\xff x",
        "size:\xc3",
        "name:\"",
        "\"\"\"",
        "- - -",
        "OR OR OR",
        "ext:.",
        repeated("\u0301", 100),
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE("input «" + input + "»");
        // The exact terms are left open here. Checked are the rules that hold for any input: raw
        // equals the input byte for byte, there are no more than ten terms, and no term is empty.
        const Query q = QueryParser::parse(input, kNow, Calendar::utc());
        EXPECT_EQ(q.raw, input);
        EXPECT_LE(q.terms.size(), 10u);
        for (const std::string& term : q.terms)
            EXPECT_FALSE(term.empty());
    }
}

} // namespace tarvello
