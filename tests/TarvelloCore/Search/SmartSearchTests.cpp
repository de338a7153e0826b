#include "Search/SmartSearch.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Query/QueryParser.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

using testing::TempFolder;

const Date kNow(1'700'000'000);
constexpr double kDay = 86400;

std::vector<std::string> pathsOf(const std::vector<Hit>& hits) {
    std::vector<std::string> paths;
    for (const Hit& hit : hits)
        paths.push_back(hit.record.path);
    return paths;
}

bool holds(const std::vector<Hit>& hits, const std::string& path) {
    return std::any_of(hits.begin(), hits.end(), [&](const Hit& hit) { return hit.record.path == path; });
}

// An index file in a temporary folder with a name index attached, as the engine has it.
class SmartSearchIndex : public ::testing::Test {
  protected:
    TempFolder folder;
    FileIndex index{folder.file("index.db")};
    std::shared_ptr<NameIndex> names = std::make_shared<NameIndex>();
    Calendar calendar = Calendar::utc();

    void SetUp() override { index.setNames(names); }
    void add(const std::string& path, double daysAgo = 10, const std::string& content = "") {
        index.upsert(FileRecord::make(path, 100, kNow.adding(-daysAgo * kDay)),
                     content.empty() ? std::nullopt : std::optional<std::string>(content));
    }
    SmartResult find(const std::string& text, int limit = 12, bool loosen = true) {
        return SmartSearch::search(index, text, limit, kNow, loosen, calendar);
    }
    std::vector<Hit> plain(const std::string& text, int limit = 12) {
        return index.search(QueryParser::parse(text, kNow, calendar), limit, kNow);
    }
};

TEST_F(SmartSearchIndex, WithoutLooseningOrWithExplicitSyntaxTheQueryIsAsTyped) {
    add("/docs/budget 2024.xlsx");
    add("/docs/meeting notes.txt");
    for (const std::string text : {"budgte", "budget zebra", "budgte meeting"}) {
        const SmartResult result = find(text, 12, false);
        EXPECT_EQ(result.hits, plain(text)) << text;
        EXPECT_TRUE(result.corrected.empty()) << text;
        EXPECT_FALSE(result.relaxed) << text;
    }
    // Quotes, "OR" and exclusions are explicit: no correction, no loosening.
    for (const std::string text : {"\"budgte\"", "budgte OR zebra", "budgte -old", "name:budgte"}) {
        const SmartResult result = find(text);
        EXPECT_TRUE(result.hits.empty()) << text;
        EXPECT_TRUE(result.corrected.empty()) << text;
        EXPECT_FALSE(result.relaxed) << text;
    }
    // Filters without a word are not loosened either.
    const SmartResult filtersOnly = find("kind:video");
    EXPECT_TRUE(filtersOnly.hits.empty());
    EXPECT_FALSE(filtersOnly.relaxed);
}

TEST_F(SmartSearchIndex, AMisspelledWordIsCorrectedAndReported) {
    add("/docs/budget 2024.xlsx");
    add("/docs/budget 2023.xlsx");
    add("/docs/accommodation costs.pdf");
    add("/docs/bud.txt");

    SmartResult result = find("budgte");
    EXPECT_EQ(result.corrected, (std::map<std::string, std::string>{{"budgte", "budget"}}));
    EXPECT_TRUE(holds(result.hits, "/docs/budget 2024.xlsx"));
    EXPECT_FALSE(result.relaxed); // a correction alone does not loosen

    // Twelve characters: two edits allowed.
    result = find("acommodaton");
    EXPECT_EQ(result.corrected, (std::map<std::string, std::string>{{"acommodaton", "accommodation"}}));
    EXPECT_EQ(pathsOf(result.hits), std::vector<std::string>{"/docs/accommodation costs.pdf"});

    // A word the index holds, or of 3 characters, is never corrected.
    EXPECT_TRUE(find("budg").corrected.empty());
    EXPECT_TRUE(find("bdu").corrected.empty());
    // The word is reported as it was typed.
    EXPECT_EQ(find("Budgte").corrected, (std::map<std::string, std::string>{{"Budgte", "budget"}}));
}

TEST_F(SmartSearchIndex, AThinMultiWordSearchIsWidened) {
    add("/docs/budget 2024.xlsx");
    add("/docs/budget review.pdf");
    add("/docs/zebra.txt");
    ASSERT_TRUE(plain("budget zebra").empty());
    const SmartResult result = find("budget zebra");
    EXPECT_TRUE(result.relaxed);
    EXPECT_TRUE(result.corrected.empty());
    // Dropping a word finds both sides; names first.
    EXPECT_EQ(result.hits.size(), 3u);
    EXPECT_TRUE(holds(result.hits, "/docs/zebra.txt"));
    EXPECT_TRUE(holds(result.hits, "/docs/budget review.pdf"));
}

TEST_F(SmartSearchIndex, AnExactQueryIsNotTouchedEvenWhenItFindsLittle) {
    add("/docs/budget 2024.xlsx");
    add("/docs/zebra.txt");
    const SmartResult result = find("\"budget zebra\"");
    EXPECT_TRUE(result.hits.empty());
    EXPECT_FALSE(result.relaxed);
}

TEST_F(SmartSearchIndex, SingleWordBlendsNamesSubstringsAndContent) {
    add("/docs/invoice 1.pdf", 5);
    add("/docs/Invoice 2.pdf", 6);
    add("/docs/notes.txt", 1, "the invoice was paid");
    add("/docs/preinvoices.csv", 40);
    const SmartResult result = find("invoice");
    EXPECT_EQ(pathsOf(result.hits), (std::vector<std::string>{"/docs/invoice 1.pdf", "/docs/Invoice 2.pdf",
                                                              "/docs/preinvoices.csv", "/docs/notes.txt"}));
    EXPECT_FALSE(result.relaxed);

    // When every substring hit is already a name hit, the plain order stays.
    TempFolder other;
    FileIndex small(other.file("index.db"));
    small.setNames(std::make_shared<NameIndex>());
    small.upsert(FileRecord::make("/a/report.txt", 1, kNow), std::nullopt);
    small.upsert(FileRecord::make("/a/notes.txt", 1, kNow), std::string("report"));
    const SmartResult kept = SmartSearch::search(small, "report", 12, kNow, true, calendar);
    EXPECT_EQ(kept.hits, small.search(QueryParser::parse("report", kNow, calendar), 12, kNow));
}

TEST_F(SmartSearchIndex, KindWordCoversWordsWithoutLoosening) {
    add("/docs/report.pdf", 1);
    add("/docs/report 2.pdf");
    add("/docs/annual report.pdf");
    add("/docs/report.txt");
    add("/docs/pdf tools/readme.txt");
    const SmartResult result = find("report pdf");
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(result.hits.front().record.path, "/docs/report.pdf");
    EXPECT_FALSE(result.relaxed); // the first candidate covers both words
}

TEST_F(SmartSearchIndex, WordCoverageTakesNamesCoveringMostWords) {
    add("/work/report budget.xlsx");
    add("/work/misc.txt", 1, "annual report budget");
    // Three words: a name covering two of them goes before the content hit.
    SmartResult result = find("annual report budget");
    EXPECT_EQ(pathsOf(result.hits), (std::vector<std::string>{"/work/report budget.xlsx", "/work/misc.txt"}));
    EXPECT_TRUE(result.relaxed); // the best candidate covers two of three words

    // Its folder counts: a plain hit covering all three words stays first.
    add("/work/annual/report budget.xlsx");
    result = find("annual report budget");
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(result.hits.front().record.path, "/work/annual/report budget.xlsx");
}

TEST_F(SmartSearchIndex, KindWordBecomesAWordWhenNothingOfTheKindIsFound) {
    add("/docs/trip.txt", 10, "photos of the lake");
    ASSERT_TRUE(plain("trip photos").empty()); // no image
    const SmartResult result = find("trip photos");
    EXPECT_EQ(pathsOf(result.hits), std::vector<std::string>{"/docs/trip.txt"});
    EXPECT_TRUE(result.relaxed);
}

TEST_F(SmartSearchIndex, DroppingAnAliasWordKeepsItsExtensions) {
    add("/docs/notes.md");
    add("/docs/todo notes.md");
    add("/docs/notes.txt");
    add("/docs/markdown guide.pdf");
    const SmartResult result = find("markdown notes");
    EXPECT_TRUE(result.relaxed);
    ASSERT_FALSE(result.hits.empty());
    EXPECT_EQ(pathsOf(result.hits), (std::vector<std::string>{"/docs/notes.md", "/docs/todo notes.md",
                                                              "/docs/markdown guide.pdf"}));
    // "notes" alone was limited to md and markdown, so notes.txt is not among them.
}

TEST_F(SmartSearchIndex, AnyWordIsTheLastRung) {
    add("/docs/budget.xlsx");
    add("/docs/meeting.txt");
    add("/docs/notes.md");
    const SmartResult result = find("notes about the budget meeting zzz");
    EXPECT_TRUE(result.relaxed);
    EXPECT_EQ(result.hits.size(), 3u);
    // "how to budget" leaves one meaningful word: nothing is searched as alternatives.
    EXPECT_TRUE(find("how to budget").hits.empty());
}

TEST_F(SmartSearchIndex, TargetAndLimit) {
    for (int i = 0; i < 6; ++i)
        add("/docs/plan " + std::to_string(i) + ".txt", i);
    add("/docs/zebra.txt");
    // With the limit 2 the target is 2: two plain hits end the search.
    SmartResult result = find("plan", 2);
    EXPECT_EQ(result.hits.size(), 2u);
    EXPECT_FALSE(result.relaxed);
    result = find("plan zebra", 2);
    EXPECT_LE(result.hits.size(), 2u);
    result = find("plan zebra", 12);
    EXPECT_LE(result.hits.size(), 12u);
    EXPECT_EQ(result.hits.size(), 7u);
    EXPECT_TRUE(find("plan", 0).hits.empty());
}

TEST_F(SmartSearchIndex, ShortCjkWordsReachTheSubstringRung) {
    add("/photos/東京の写真.jpg");
    add("/photos/ab.txt");
    EXPECT_EQ(pathsOf(find("写").hits), std::vector<std::string>{"/photos/東京の写真.jpg"});
    EXPECT_TRUE(find("zq").hits.empty());
}

TEST(SmartSearchTables, ExtensionAliasesAndStopwords) {
    EXPECT_EQ(SmartSearch::extensionAliases().size(), 15u);
    EXPECT_EQ(SmartSearch::extensionAliases().at("javascript"),
              (std::vector<std::string>{"js", "mjs", "cjs"}));
    EXPECT_EQ(SmartSearch::stopwords().size(), 60u);
    EXPECT_EQ(SmartSearch::stopwords().count("something"), 1u);
}

TEST(SmartSearchCoverage, Table) {
    const FileRecord notes = FileRecord::make("/Users/me/ProjectPlans/meetingNotes_2024.md", 1, kNow);
    struct Case {
        std::vector<std::string> terms;
        int covered;
    };
    const Case cases[] = {
        {{"meeting", "notes"}, 2}, // camel case splits the name
        {{"MEET", "not"}, 2},      // words begin tokens; case is ignored
        {{"project", "plans"}, 2}, // the parent folder counts
        {{"markdown"}, 1},         // an alias of the extension
        {{"text"}, 1},             // "text" stands for txt and md
        {{"python"}, 0},
        {{"meetings"}, 1},       // begins with the token "meeting"
        {{"me"}, 1},             // a token "me" of the path
        {{"users"}, 1},          // "users" begins with the token "users"
        {{"md"}, 1},             // the extension is a token of the name
        {{"notes", "notes"}, 2}, // a word twice counts twice
        {{"zebra", "2024", "eeting"}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmartSearch::nameCoverage(notes, c.terms), c.covered) << c.terms.front();
    }
    // A token must have 3 characters to count inside a longer word.
    const FileRecord shortWords = FileRecord::make("/x/ab cd.txt", 1, kNow);
    EXPECT_EQ(SmartSearch::nameCoverage(shortWords, {"abc"}), 0);
    EXPECT_EQ(SmartSearch::nameCoverage(shortWords, {"ab"}), 1);
}

TEST(SmartSearchFilters, Table) {
    const Calendar utc = Calendar::utc();
    const FileRecord record =
        FileRecord::make("/Users/me/Work/Report Final.PDF", 5000, kNow.adding(-3 * kDay));
    auto passes = [&](const std::string& text) {
        return SmartSearch::passesFilters(record, QueryParser::parse(text, kNow, utc));
    };
    EXPECT_TRUE(passes("report"));
    EXPECT_TRUE(passes("kind:pdf"));
    EXPECT_FALSE(passes("kind:image"));
    EXPECT_TRUE(passes("ext:pdf"));
    EXPECT_FALSE(passes("ext:docx"));
    EXPECT_TRUE(passes("in:work")); // case is ignored
    EXPECT_FALSE(passes("in:play"));
    EXPECT_TRUE(passes("report modified:week"));
    EXPECT_FALSE(passes("report modified:today"));
    EXPECT_FALSE(passes("report modified:lastmonth"));
    EXPECT_TRUE(passes("size:>5kb")); // bounds are inclusive
    EXPECT_FALSE(passes("size:>6kb"));
    EXPECT_TRUE(passes("size:<5kb"));
    EXPECT_FALSE(passes("size:<4kb"));
    EXPECT_FALSE(passes("report -final")); // the excluded word is in the name
    EXPECT_TRUE(passes("report -work"));   // only the name is looked at
}

} // namespace
} // namespace tarvello
