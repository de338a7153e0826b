/*
 * Checks how snippets are found by a typed query and how their placeholders are filled in. Search
 * results are ordered by rank, then by stored keyword, then by list position, and cut to a limit.
 * Expansion takes the clipboard, the moment and the calendar as arguments, so the tests fix all
 * three and compare exact text. The program's language is state shared between tests, which is why
 * the expansion fixture restores it.
 */
#include "Actions/SnippetEngine.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

// Every snippet gets the same default id, so the tests tell them apart by keyword or text.
Snippet snippet(const char* keyword, const char* name = "", const char* text = "") {
    return Snippet{Uuid{}, keyword, name, text};
}

// Keeps the order of the results, so one comparison checks both which snippets matched and how
// they were sorted.
std::vector<std::string> keywordsOf(const std::vector<Snippet>& snippets) {
    std::vector<std::string> keywords;
    for (const auto& s : snippets)
        keywords.push_back(s.keyword);
    return keywords;
}

TEST(SnippetSearch, Table) {
    const std::vector<Snippet> list = {snippet("sig", "Signature", "Best, Ana"), snippet("Sigx", "Other"),
                                       snippet("addr", "Home address", "1 Main St")};
    using Keywords = std::vector<std::string>;
    struct Case {
        const char* query;
        Keywords expected;
    };
    // A query needs two characters after spaces and tabs are trimmed. Ignoring case, an equal
    // keyword has rank 0, a keyword that starts with the query rank 1, and a name that contains it
    // rank 2. "sig" therefore lists "sig" before "Sigx", while "main" finds nothing because it
    // occurs only in a text.
    const Case cases[] = {
        {"s", {}}, // one character
        {" s ", {}},
        {" sig ", {"sig", "Sigx"}},
        {"SIG", {"sig", "Sigx"}}, // rank 0, then rank 1
        {"sigx", {"Sigx"}},
        {"dre", {"addr"}}, // through the name (rank 2)
        {"home", {"addr"}},
        {"ther", {"Sigx"}},
        {"main", {}},  // the text is never searched
        {"sig\n", {}}, // line breaks are not trimmed
        {"\tad\t", {"addr"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordsOf(SnippetEngine::search(c.query, list, 3)), c.expected) << c.query;
}

TEST(SnippetSearch, OrderAndLimit) {
    using Keywords = std::vector<std::string>;
    // Stored keywords decide the order within a rank: upper-case ASCII first.
    EXPECT_EQ(keywordsOf(SnippetEngine::search("ab", {snippet("abz"), snippet("ABy")}, 3)),
              (Keywords{"ABy", "abz"}));
    // A name match never comes before a keyword match, whatever the list order.
    EXPECT_EQ(
        keywordsOf(SnippetEngine::search("mail", {snippet("zz", "Mail footer"), snippet("mailsig")}, 3)),
        (Keywords{"mailsig", "zz"}));
    // Equal ranks and keywords keep their list order.
    const auto twins =
        SnippetEngine::search("hi", {snippet("hi", "", "first"), snippet("hi", "", "second")}, 3);
    // Stops here on a wrong count, since the lines below index both results.
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0].text, "first");
    EXPECT_EQ(twins[1].text, "second");
    EXPECT_EQ(SnippetEngine::search("hi", {snippet("hi"), snippet("hit"), snippet("hix")}, 2).size(), 2u);
    // A limit of 0 means no results, not an unlimited number.
    EXPECT_TRUE(SnippetEngine::search("hi", {snippet("hi")}, 0).empty());
}

class SnippetExpansion : public ::testing::Test {
  protected:
    // Runs even when an assertion ends the test early, so a language set in a loop does not reach
    // later tests.
    void TearDown() override { l10n::setLanguage("en"); }

    // 21:07:30 on 5 March 2026 in Berlin.
    const Calendar berlin{"Europe/Berlin"};
    // Built from the calendar above, which must stay declared first because members are
    // initialised in that order. The 30 seconds show that expansion drops seconds from the time.
    const Date now = *berlin.date({2026, 3, 5, 21, 7, 30});
};

TEST_F(SnippetExpansion, FixedClock) {
    struct Case {
        const char* text;
        std::optional<std::string> clipboard;
        const char* expected;
    };
    // Placeholders match only in this exact lower-case spelling, and other braces stay as typed.
    // The text is read once: a clipboard holding "{date}" is inserted as it is. A missing
    // clipboard and an empty one both insert nothing.
    const Case cases[] = {
        {"{date} {time}", std::nullopt, "2026-03-05 21:07"},
        {"{datetime}", std::nullopt, "2026-03-05 21:07"},
        {"Sent {date}, {time}.", std::nullopt, "Sent 2026-03-05, 21:07."},
        {"{date}{date}", std::nullopt, "2026-03-052026-03-05"},
        {"{Date} { date } {DATE}", std::nullopt, "{Date} { date } {DATE}"},
        {"{date", std::nullopt, "{date"},
        {"no placeholders", std::nullopt, "no placeholders"},
        {"", std::nullopt, ""},
        {"[{clipboard}]", std::nullopt, "[]"},
        {"[{clipboard}]", std::string(""), "[]"},
        {"Re: {clipboard}", std::string("the plan"), "Re: the plan"},
        {"{clipboard} {clipboard}", std::string("x"), "x x"},
        {"{clipboard}", std::string("{date} {time}"), "{date} {time}"}, // not expanded again
        {"{time}: {clipboard}", std::string("{clipboard}"), "21:07: {clipboard}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnippetEngine::expand(c.text, c.clipboard, now, berlin), c.expected) << c.text;
}

TEST_F(SnippetExpansion, TimeZoneTwentyFourHoursAndWesternDigits) {
    // Berlin is one hour ahead of UTC in early March, so 21:07 there is 20:07 in UTC. Tokyo is
    // nine hours ahead of UTC, which moves the date to the next day as well.
    EXPECT_EQ(SnippetEngine::expand("{datetime}", std::nullopt, now, Calendar::utc()), "2026-03-05 20:07");
    EXPECT_EQ(SnippetEngine::expand("{datetime}", std::nullopt, now, Calendar("Asia/Tokyo")),
              "2026-03-06 05:07");
    // An hour below ten checks the leading zero.
    const Date morning = *berlin.date({2026, 1, 2, 9, 5, 0});
    EXPECT_EQ(SnippetEngine::expand("{time}", std::nullopt, morning, berlin), "09:05");
    // Midnight must read 00:00, not 24:00 or 12:00, and 59 seconds must not round up to the next
    // minute.
    const Date midnight = *berlin.date({2026, 12, 31, 0, 0, 59});
    EXPECT_EQ(SnippetEngine::expand("{datetime}", std::nullopt, midnight, berlin), "2026-12-31 00:00");
    // The format is fixed and does not follow the program's language, so each of these gives the
    // same digits and order as English.
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        EXPECT_EQ(SnippetEngine::expand("{date} {time}", std::nullopt, now, berlin), "2026-03-05 21:07")
            << language;
    }
}

} // namespace
} // namespace tarvello
