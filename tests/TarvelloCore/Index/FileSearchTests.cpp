#include "Index/FileIndex.h"

#include "Index/NameIndex.h"
#include "Index/Ranker.h"
#include "Platform/AppDisplayNames.h"
#include "Query/QueryParser.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Platform/FakeAppDisplayNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);
constexpr double kDay = 86400;

Query parse(const std::string& text) {
    return QueryParser::parse(text, kNow, Calendar::utc());
}

std::vector<std::string> pathsOf(const std::vector<Hit>& hits) {
    std::vector<std::string> paths;
    for (const Hit& hit : hits)
        paths.push_back(hit.record.path);
    return paths;
}

// An in-memory index (with its own name index) holding a few files.
class FileSearch : public ::testing::Test {
  protected:
    FileIndex index;

    void add(const std::string& path, double daysAgo = 10, const std::string& content = "",
             std::optional<FileKind> kind = std::nullopt, bool directory = false) {
        index.upsert(FileRecord::make(path, 100, kNow.adding(-daysAgo * kDay), directory, std::nullopt, kind),
                     content.empty() ? std::nullopt : std::optional<std::string>(content));
    }
    std::vector<Hit> find(const std::string& text, int limit = 8) {
        return index.search(parse(text), limit, kNow);
    }
};

TEST(FileSearchExpression, TypicalAndHostileInputs) {
    struct Case {
        std::vector<std::string> words;
        bool any;
        bool nameOnly;
        std::optional<std::string> expression;
    };
    const Case cases[] = {
        {{"report"}, false, false, "\"report\"*"},
        {{"Q3-plan"}, false, false, "\"Q3 plan\"*"},
        {{"annual", "report"}, false, false, "\"annual\"* AND \"report\"*"},
        {{"a", "b"}, true, false, "\"a\"* OR \"b\"*"},
        {{"a"}, false, true, "{name} : (\"a\"*)"},
        {{"a", "b"}, true, true, "{name} : (\"a\"* OR \"b\"*)"},
        // Quotes, operators and column filters of the user's never reach the expression.
        {{"\"quoted\""}, false, false, "\"quoted\"*"},
        {{"x\"y"}, false, false, "\"x y\"*"},
        {{"NOT", "OR", "AND"}, false, false, "\"NOT\"* AND \"OR\"* AND \"AND\"*"},
        {{"NEAR(a b)"}, false, false, "\"NEAR a b\"*"},
        {{"{name}:secret"}, false, false, "\"name secret\"*"},
        {{"a*b^c"}, false, false, "\"a b c\"*"},
        {{"-old"}, false, false, "\"old\"*"},
        {{"!!!"}, false, false, std::nullopt},
        {{"(", ")", "*", ":"}, true, false, std::nullopt},
        {{}, false, false, std::nullopt},
        {{"!!!", "x"}, false, false, "\"x\"*"},
        // Letters and digits of every script, and their marks, stay.
        {{"東京"}, false, false, "\"東京\"*"},
        {{"写真", "2024"}, false, false, "\"写真\"* AND \"2024\"*"},
        {{"café"}, false, false, "\"café\"*"},
        {{"cafe\xCC\x81"}, false, false, "\"cafe\xCC\x81\"*"},
        {{"🎉party🎉"}, false, false, "\"party\"*"},
        {{"٣٤٥"}, false, false, "\"٣٤٥\"*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileIndex::matchExpression(c.words, c.any, c.nameOnly), c.expression)
            << (c.words.empty() ? std::string("(none)") : c.words.front());
    }
}

// Every row the expression matches, in row order, with its relevance as the searches weigh it.
std::vector<std::pair<std::int64_t, double>> matchesOf(FileIndex& index, const std::string& expression) {
    std::vector<std::pair<std::int64_t, double>> rows;
    FileIndex::Statement statement =
        index.prepared("SELECT rowid, bm25(fts,10.0,3.0,1.0) FROM fts WHERE fts MATCH ? ORDER BY rowid");
    statement.bind({expression});
    while (statement.step())
        rows.emplace_back(statement.integer(0), statement.real(1));
    return rows;
}

TEST_F(FileSearch, AWordBegunByNoOtherWordIsLookedForWhole) {
    add("/docs/Invoice 4711.pdf", 10, "the invoice for march, see the report");
    add("/docs/invoice.txt", 3, "invoice invoice");
    add("/docs/report.txt", 5, "quarterly report");
    add("/docs/reports/summary.txt");
    add("/docs/Résumé.pdf", 2, "résumé");
    struct Case {
        std::vector<std::string> pieces;
        std::string phrase;
    };
    const Case cases[] = {
        {{"invoice"}, "\"invoice\""},
        {{"Invoice"}, "\"Invoice\""}, // the tokenizer folds the phrase
        {{"march"}, "\"march\""},
        {{"q3", "march"}, "\"q3 march\""},
        {{"resume"}, "\"resume\""},
        {{"zebracorn"}, "\"zebracorn\""}, // nowhere: nothing matches either way
        {{"report"}, "\"report\"*"},       // "reports" begins with it
        {{"repo"}, "\"repo\"*"},
        {{"471"}, "\"471\"*"},
        {{"résumé"}, "\"résumé\"*"}, // not looked up: the index folds it
        {{"the", "rep"}, "\"the rep\"*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        const std::string phrase = index.searchPhrase(c.pieces);
        EXPECT_EQ(phrase, c.phrase);
        // Whole or not, the same rows match, with the same relevance, alone, together with
        // another word and in names only.
        const std::string prefix = "\"" + c.pieces.front() + (c.pieces.size() > 1 ? " " + c.pieces[1] : "") + "\"*";
        for (const auto& [asked, expected] :
             {std::pair{phrase, prefix}, std::pair{phrase + " AND \"pdf\"*", prefix + " AND \"pdf\"*"},
              std::pair{"{name} : (" + phrase + ")", "{name} : (" + prefix + ")"}}) {
            EXPECT_EQ(matchesOf(index, asked), matchesOf(index, expected)) << asked;
        }
    }
    EXPECT_EQ(pathsOf(find("invoice")), (std::vector<std::string>{"/docs/invoice.txt", "/docs/Invoice 4711.pdf"}));

    // A word added since begins the word: the next search looks for the beginning again.
    add("/docs/invoices 2025.pdf", 1);
    EXPECT_EQ(find("invoice").size(), 3u);
    EXPECT_EQ(index.searchPhrase({"invoice"}), "\"invoice\"*");
}

TEST(FileSearchWholeWords, AnIndexWithoutTheWordListIsReadThroughTheConnectionsOwn) {
    testing::TempFolder folder;
    const std::string path = folder.file("index.db");
    {
        FileIndex writer(path);
        writer.upsert(FileRecord::make("/docs/invoice.txt", 100, kNow, false, std::nullopt, std::nullopt),
                      std::string("march"));
        writer.upsert(FileRecord::make("/docs/reports.txt", 100, kNow, false, std::nullopt, std::nullopt),
                      std::nullopt);
        writer.execute("DROP TABLE fts_vocab_instance");
    }
    FileIndex reader(path, FileIndex::Access::readOnly);
    EXPECT_EQ(reader.searchPhrase({"invoice"}), "\"invoice\"");
    EXPECT_EQ(reader.searchPhrase({"report"}), "\"report\"*");
    EXPECT_EQ(pathsOf(reader.search(parse("report"), 8, kNow)), std::vector<std::string>{"/docs/reports.txt"});
    EXPECT_EQ(pathsOf(reader.search(parse("march invoice"), 8, kNow)),
              std::vector<std::string>{"/docs/invoice.txt"});
}

TEST_F(FileSearch, HostileQueriesRunAsPlainWords) {
    add("/docs/NOT a drill.txt");
    add("/docs/report (final).pdf");
    add("/docs/東京の写真.jpg");
    for (const std::string text :
         {"\"NOT", "NOT OR", "NEAR(report", "{name}:x", "report*", "\"unclosed", "!!!", "^report",
          "report) OR (x", "東京", "-", "--", "\"\"", "*", "name:\"a"}) {
        EXPECT_NO_THROW(find(text)) << text;
    }
    EXPECT_EQ(pathsOf(find("NOT drill")), std::vector<std::string>{"/docs/NOT a drill.txt"});
    EXPECT_EQ(pathsOf(find("report)")), std::vector<std::string>{"/docs/report (final).pdf"});
    EXPECT_TRUE(find("!!!").empty());
}

TEST_F(FileSearch, EmptyAndFilterOnlyQueries) {
    add("/docs/old.pdf", 300);
    add("/docs/new.pdf", 1);
    add("/docs/notes.txt", 1);
    index.recordUse("/docs/old.pdf", kNow);
    index.recordUse("/docs/old.pdf", kNow);
    EXPECT_TRUE(find("").empty());
    EXPECT_TRUE(find("   ").empty());

    // The newest PDFs, ranked by usage and recency (no name score without words).
    std::vector<Hit> hits = find("kind:pdf");
    ASSERT_EQ(pathsOf(hits), (std::vector<std::string>{"/docs/old.pdf", "/docs/new.pdf"}));
    EXPECT_NEAR(hits[0].score,
                Ranker::frecency(2, kNow, kNow) + Ranker::recency(kNow.adding(-300 * kDay), kNow), 1e-9);
    EXPECT_FALSE(hits[0].matchedName);
    EXPECT_EQ(find("kind:pdf", 1).size(), 1u);
}

TEST_F(FileSearch, ShortWordsGoToTheNameIndex) {
    add("/docs/apple.txt");
    add("/docs/banana.txt");
    add("/archive/cherry.txt"); // "archive" only in the path
    std::vector<Hit> hits = find("a");
    EXPECT_EQ(pathsOf(hits), std::vector<std::string>{"/docs/apple.txt"});
    EXPECT_TRUE(hits[0].matchedName);

    // Without a name index a single character is matched against names only.
    index.setNames(nullptr);
    EXPECT_EQ(pathsOf(find("a")), std::vector<std::string>{"/docs/apple.txt"});
    EXPECT_EQ(pathsOf(find("ch")), std::vector<std::string>{"/archive/cherry.txt"});
    EXPECT_EQ(pathsOf(find("arch")), std::vector<std::string>{"/archive/cherry.txt"}); // the path column
}

TEST_F(FileSearch, InitialsOfApplications) {
    add("/apps/Visual Studio Code.app", 10, "", FileKind::app, true);
    add("/apps/iTerm.app", 10, "", FileKind::app, true);
    add("/docs/vacation.txt");
    std::vector<Hit> hits = find("vsc");
    ASSERT_EQ(pathsOf(hits), std::vector<std::string>{"/apps/Visual Studio Code.app"});
    EXPECT_DOUBLE_EQ(hits[0].score, 5);
    EXPECT_TRUE(hits[0].matchedName);
    EXPECT_EQ(pathsOf(find("it")), std::vector<std::string>{"/apps/iTerm.app"});
    EXPECT_TRUE(find("vs kind:app").size() == 1); // the fallback looks at the word alone
    EXPECT_TRUE(find("x").empty());               // one character: no fallback
}

TEST_F(FileSearch, ApplicationsAreScoredAndTypedByTheirShownName) {
    auto names = std::make_shared<testing::FakeAppDisplayNames>();
    names->names["/usr/share/applications/code.desktop"] = "Visual Studio Code";
    names->names["/usr/share/applications/org.gnome.Nautilus.desktop"] = "Files";
    index.setAppDisplayNames(names);
    for (const auto& [path, shown] : names->names) {
        index.upsert(FileRecord::make(path, 1, kNow, false, std::nullopt, FileKind::app), std::nullopt,
                     {shown});
    }
    add("/docs/Files to sort.txt", 400);

    std::vector<Hit> hits = find("files");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].record.path, "/usr/share/applications/org.gnome.Nautilus.desktop");
    EXPECT_TRUE(hits[0].matchedName);
    EXPECT_EQ(pathsOf(find("vsc")), std::vector<std::string>{"/usr/share/applications/code.desktop"});
    // Looked up once per application, then kept while its file is unchanged.
    const int reads = names->reads;
    find("vsc");
    EXPECT_EQ(names->reads, reads);
}

TEST_F(FileSearch, ExclusionsLookAtNameAndPathOnly) {
    add("/docs/report.txt", 10, "an old story");
    add("/docs/old report.txt");
    add("/old/report draft.txt");
    EXPECT_EQ(pathsOf(find("report -old")), std::vector<std::string>{"/docs/report.txt"});
}

TEST_F(FileSearch, AlternativesNeverTakeTheNameIndexPath) {
    add("/docs/a.txt");
    add("/docs/b.txt");
    add("/docs/c.txt");
    std::vector<std::string> paths = pathsOf(find("a OR b"));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/docs/a.txt", "/docs/b.txt"}));
}

TEST_F(FileSearch, FolderFilterIsASubstringIgnoringAsciiCase) {
    add("/home/Homework/essay.txt");
    add("/home/Work/essay.txt");
    add("/home/Play/essay.txt");
    add("/home/50% done/essay.txt");
    add("/home/500 done/essay.txt");
    std::vector<std::string> paths = pathsOf(find("essay in:work"));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/Homework/essay.txt", "/home/Work/essay.txt"}));
    EXPECT_EQ(pathsOf(find("essay in:50%")), std::vector<std::string>{"/home/50% done/essay.txt"});
}

TEST_F(FileSearch, ScoreSumsNameRelevanceUsageRecencyAndKind) {
    add("/docs/Budget.xlsx", 30);
    add("/docs/budget notes.txt", 0);
    add("/docs/misc.txt", 0, "budget budget budget");
    std::vector<Hit> hits = find("budget");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].record.path, "/docs/Budget.xlsx");
    EXPECT_TRUE(hits[0].matchedName);
    EXPECT_EQ(hits[2].record.path, "/docs/misc.txt"); // content only
    EXPECT_FALSE(hits[2].matchedName);
    // Name score 40 and 1.5/e of recency, plus the text relevance.
    EXPECT_GT(hits[0].score, 40 + 1.5 * std::exp(-1.0));

    // Opening a file often lifts it above an equal name.
    add("/docs/budget plans.txt", 200);
    EXPECT_EQ(find("budget")[1].record.path, "/docs/budget notes.txt");
    for (int i = 0; i < 20; ++i)
        index.recordUse("/docs/budget plans.txt", kNow);
    EXPECT_EQ(find("budget")[1].record.path, "/docs/budget plans.txt");
}

TEST_F(FileSearch, ChoiceBoosts) {
    add("/docs/report.pdf");
    for (int i = 0; i < 3; ++i)
        index.recordChoice("report", "/docs/report.pdf", kNow);
    index.recordChoice("annual report", "/docs/annual.pdf", kNow);
    index.recordChoice("re", "/docs/other.pdf", kNow);

    auto boosts = index.choiceBoosts("rep");
    EXPECT_NEAR(boosts["/docs/report.pdf"], 4 * std::log(1 + 0.8 * 3), 1e-9); // about 4.9
    EXPECT_NEAR(boosts["/docs/other.pdf"], 4 * std::log(1 + 0.6), 1e-9);      // "re" begins "rep"
    EXPECT_EQ(boosts.count("/docs/annual.pdf"), 0u);

    boosts = index.choiceBoosts("  REPORT ");
    EXPECT_NEAR(boosts["/docs/report.pdf"], 4 * std::log(4.0), 1e-9); // about 5.5
    EXPECT_TRUE(index.choiceBoosts("   ").empty());

    // The boost is part of the score.
    const double before = find("report")[0].score;
    index.recordChoice("report", "/docs/report.pdf", kNow);
    EXPECT_NEAR(find("report")[0].score - before, 4 * std::log(5.0) - 4 * std::log(4.0), 1e-6);
}

TEST_F(FileSearch, SubstringSearch) {
    add("/docs/prereport.txt");
    add("/docs/東京の写真.jpg");
    add("/docs/abacus.txt");
    EXPECT_TRUE(index.substringSearch("ab", 8, kNow).empty());
    EXPECT_TRUE(index.substringSearch("   ", 8, kNow).empty());
    EXPECT_EQ(pathsOf(index.substringSearch(" REPORT ", 8, kNow)),
              std::vector<std::string>{"/docs/prereport.txt"});
    EXPECT_EQ(pathsOf(index.substringSearch("写", 8, kNow)),
              std::vector<std::string>{"/docs/東京の写真.jpg"});

    // Without a name index the names are read with SQL.
    index.setNames(nullptr);
    index.recordUse("/docs/prereport.txt", kNow);
    std::vector<Hit> hits = index.substringSearch("report", 8, kNow);
    ASSERT_EQ(pathsOf(hits), std::vector<std::string>{"/docs/prereport.txt"});
    EXPECT_TRUE(hits[0].matchedName);
    EXPECT_NEAR(hits[0].score,
                Ranker::frecency(1, kNow, kNow) + 2 + Ranker::recency(kNow.adding(-10 * kDay), kNow) -
                    0.01 * 13,
                1e-9);
    EXPECT_EQ(pathsOf(index.substringSearch("写", 8, kNow)),
              std::vector<std::string>{"/docs/東京の写真.jpg"});
}

TEST_F(FileSearch, LimitAndOrder) {
    for (int i = 0; i < 20; ++i)
        add("/docs/plan " + std::to_string(i) + ".txt", i);
    std::vector<Hit> hits = find("plan", 5);
    ASSERT_EQ(hits.size(), 5u);
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_GE(hits[i - 1].score, hits[i].score);
    EXPECT_TRUE(find("plan", 0).empty());
}

// The bounded search of a large index, shown on a small one by lowering its bound.
class BoundedSearch : public FileSearch {
  protected:
    void SetUp() override {
        add("/work/Annual Report 2023.pdf", 5);
        add("/work/Annual Report 2022.pdf", 300);
        add("/work/annual budget.xlsx", 20);
        add("/work/report card.txt", 2);
        add("/work/Reports/summary.txt", 40, "the annual numbers");
        add("/work/Reports/q3.txt", 50);
        add("/work/Reports", 50, "", std::nullopt, true);
        add("/work/Acme/invoice 1.pdf", 60);
        add("/work/Acme/invoice 2.pdf", 61);
        add("/work/Acme", 60, "", std::nullopt, true);
        add("/work/Globex/invoice 9.pdf", 62);
        add("/work/zebra report.txt", 70);
        add("/work/zebra.txt", 70, "report of the zoo");
        add("/work/misc/notes.txt", 80, "zebra crossing report");
        add("/work/misc/old report.txt", 80);
    }
    // Both ways, with the same query.
    std::pair<std::vector<Hit>, std::vector<Hit>> both(const std::string& text, std::size_t bound = 3) {
        index.setSearchBounds({});
        std::vector<Hit> plain = find(text, 20);
        index.setSearchBounds({bound, 300});
        std::vector<Hit> bounded = find(text, 20);
        return {plain, bounded};
    }
};

TEST_F(BoundedSearch, AgreesOnNamesAndFolders) {
    for (const std::string text : {"report", "annual report", "acme invoice", "zebra report", "report -old",
                                   "invoice kind:pdf", "annual re", "report name:annual", "inv 2"}) {
        auto [plain, bounded] = both(text);
        ASSERT_FALSE(bounded.empty()) << text;
        EXPECT_EQ(bounded.front().record.path, plain.front().record.path) << text;
        // Every bounded hit is a hit of the full search.
        for (const Hit& hit : bounded) {
            const auto paths = pathsOf(plain);
            EXPECT_NE(std::find(paths.begin(), paths.end(), hit.record.path), paths.end())
                << text << ": " << hit.record.path;
        }
    }
}

TEST_F(BoundedSearch, FewTextMatchesAreRankedAsTheFullSearchRanksThem) {
    // Whatever the words' breadth, when the text matches fit the bound the bounded
    // search is the full one, content included ("report" in zebra.txt's text), with
    // filters or without.
    for (const std::string text : {"zebra report", "annual", "report", "zoo", "crossing report", "annual -q3",
                                   "annual kind:pdf", "report in:misc"}) {
        auto [plain, bounded] = both(text);
        ASSERT_EQ(pathsOf(bounded), pathsOf(plain)) << text;
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_NEAR(bounded[i].score, plain[i].score, 1e-9) << text << " " << plain[i].record.path;
    }
}

TEST_F(BoundedSearch, ManyTextMatchesStillFindTextWithNamesFirst) {
    // Two text matches read per search: "report" is in far more files, so the two
    // newest indexed are taken unranked and the names holding it join them.
    index.setSearchBounds({3, 2});
    const std::vector<Hit> hits = find("report", 20);
    const auto paths = pathsOf(hits);
    auto has = [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    EXPECT_TRUE(has("/work/misc/notes.txt")); // "report" in its text only
    EXPECT_TRUE(has("/work/Annual Report 2023.pdf"));
    EXPECT_TRUE(has("/work/report card.txt"));
    // Every hit whose name holds the word precedes every hit that holds it elsewhere.
    bool textOnlySeen = false;
    for (const Hit& hit : hits) {
        if (!hit.matchedName) textOnlySeen = true;
        EXPECT_FALSE(textOnlySeen && hit.matchedName) << hit.record.path;
    }
    // A short word is looked for in the names and folders of those candidates.
    EXPECT_EQ(pathsOf(find("report ca", 20)), std::vector<std::string>{"/work/report card.txt"});
}

TEST_F(BoundedSearch, AlternativesAndExclusions) {
    auto [plain, bounded] = both("zebra OR acme");
    std::vector<std::string> a = pathsOf(plain);
    std::vector<std::string> b = pathsOf(bounded);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    // Excluded words remove files by name and path, also among the names that join
    // too many text matches.
    auto [plainOld, boundedOld] = both("report -old -zebra");
    EXPECT_EQ(pathsOf(boundedOld), pathsOf(plainOld));
    index.setSearchBounds({3, 2});
    std::vector<std::string> found = pathsOf(find("report -old -zebra", 20));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{"/work/Annual Report 2022.pdf", "/work/Annual Report 2023.pdf",
                                        "/work/Reports", "/work/misc/notes.txt", "/work/report card.txt"}));
}

TEST(BoundedNameSearch, NameMatchesAreTakenInTheOrderOfTheirRelevance) {
    // More name matches than one search takes (300): the bounded search takes the most
    // relevant, in the order and with the relevance the full search gives them, whether the
    // matches fit its window or fill it. Shorter names are more relevant; equal names tie
    // and keep the order of the index.
    FileIndex index;
    for (int i = 0; i < 330; ++i) {
        std::string name = "ledger";
        for (int word = 0; word < i % 7; ++word)
            name += " page";
        index.upsert(
            FileRecord::make("/books/" + std::to_string(i) + "/" + name + ".txt", 100, kNow.adding(-kDay)),
            std::nullopt);
    }
    for (int i = 0; i < 100; ++i)
        index.upsert(FileRecord::make("/other/note " + std::to_string(i) + ".txt", 100, kNow), std::nullopt);
    Query query = parse("ledger");
    query.nameOnly = true;
    const std::vector<Hit> full = index.search(query, 400, kNow);
    ASSERT_EQ(full.size(), 300u);
    for (const std::size_t broadWordFiles : {400u, 330u}) {
        index.setSearchBounds({broadWordFiles});
        const std::vector<Hit> bounded = index.search(query, 400, kNow);
        ASSERT_EQ(pathsOf(bounded), pathsOf(full)) << broadWordFiles;
        for (std::size_t i = 0; i < full.size(); ++i)
            EXPECT_NEAR(bounded[i].score, full[i].score, 1e-9) << full[i].record.path;
        index.setSearchBounds({});
    }
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

// Words held only in document text are found whatever the size of the index, the
// common ones as the rare ones, with the names that hold a word first.
class TextAtAnySize : public ::testing::TestWithParam<int> {
  protected:
    FileIndex index;
    const std::vector<std::string> meetups = {"/notes/note 5.txt", "/notes/note 1005.txt",
                                              "/notes/note 2050.txt"};

    void SetUp() override {
        index.beginBatch();
        for (int i = 0; i < GetParam(); ++i) {
            const std::string path = "/notes/note " + std::to_string(i) + ".txt";
            std::string content = "minutes of the meeting held on day " + std::to_string(i);
            if (std::find(meetups.begin(), meetups.end(), path) != meetups.end())
                content += ", then a meetup";
            index.upsert(FileRecord::make(path, 100, kNow.adding(-i * 60.0)), content);
        }
        index.upsert(FileRecord::make("/docs/Quarterly review.txt", 100, kNow.adding(-kDay)),
                     std::string("agenda of the meeting"));
        index.upsert(FileRecord::make("/docs/meeting agenda.txt", 100, kNow.adding(-400 * kDay)),
                     std::nullopt);
        index.commitBatch();
    }
    std::vector<Hit> find(const std::string& text) { return index.search(parse(text), 20, kNow); }
};

TEST_P(TextAtAnySize, CommonAndRareWordsOfTheTextAreFound) {
    // A common word: the name that holds it first, then files that hold it in their text.
    const std::vector<Hit> meeting = find("meeting");
    ASSERT_EQ(meeting.size(), 20u);
    EXPECT_EQ(meeting.front().record.path, "/docs/meeting agenda.txt");
    EXPECT_TRUE(meeting.front().matchedName);
    EXPECT_FALSE(meeting.back().matchedName);
    EXPECT_EQ(find("minutes").size(), 20u);

    // A rare word of the text: exactly its files.
    std::vector<std::string> rare = pathsOf(find("meetup"));
    std::sort(rare.begin(), rare.end());
    std::vector<std::string> expected = meetups;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rare, expected);

    // One word in the name, the other in the text.
    const std::vector<Hit> both = find("quarterly meeting");
    ASSERT_FALSE(both.empty());
    EXPECT_EQ(both.front().record.path, "/docs/Quarterly review.txt");
    EXPECT_EQ(pathsOf(find("meeting quarterly")), pathsOf(both));
}

INSTANTIATE_TEST_SUITE_P(IndexSizes, TextAtAnySize, ::testing::Values(2100, 20000));

// A word typed further is looked for among the names of the previous keystroke
// only; the hits are those of a search from scratch.
TEST(BoundedSearchNarrowing, TypingFurtherFindsWhatAFreshSearchFinds) {
    FileIndex index;
    const char* words[] = {"annual", "report", "budget", "annals", "reptile", "buddy"};
    std::int64_t n = 0;
    for (const char* a : words) {
        for (const char* b : words) {
            for (const char* c : words) {
                ++n;
                index.upsert(FileRecord::make(std::string("/d/") + a + " " + b + " " + c + ".txt", 1,
                                              kNow.adding(-static_cast<double>(n) * kDay)),
                             std::nullopt);
            }
        }
    }
    index.setSearchBounds({5, 5, 20});
    auto paths = [&](const std::string& text, Date now) {
        return pathsOf(index.search(QueryParser::parse(text, now, Calendar::utc()), 50, now));
    };
    const std::vector<std::string> typing = {"a",
                                             "an",
                                             "ann",
                                             "annu",
                                             "annual",
                                             "annual r",
                                             "annual re",
                                             "annual rep",
                                             "annual repo",
                                             "annual report",
                                             "annual report b",
                                             "annual report bu",
                                             "annual report budget"};
    Date now = kNow;
    for (const std::string& typed : typing) {
        now = now.adding(0.2);
        const std::vector<std::string> narrowed = paths(typed, now);
        // Far enough later that nothing kept from the keystrokes is used.
        EXPECT_EQ(narrowed, paths(typed, now.adding(60))) << typed;
        EXPECT_FALSE(narrowed.empty()) << typed;
        now = now.adding(0.2);
        paths(typed, now); // back to the keystrokes' own memory
    }
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

class BoundedFilters : public FileSearch {
  protected:
    void SetUp() override {
        for (int i = 0; i < 12; ++i)
            add("/work/doc " + std::to_string(i) + ".pdf", i);
        for (int i = 0; i < 12; ++i)
            add("/play/note " + std::to_string(i) + ".txt", i + 0.5);
        add("/work/tool.app", 3, "", FileKind::app, true);
        index.recordUse("/work/doc 7.pdf", kNow);
    }
    std::vector<Hit> bothWays(const std::string& text, FileIndex::SearchBounds bounds,
                              std::vector<Hit>& bounded) {
        index.setSearchBounds({});
        std::vector<Hit> plain = find(text, 20);
        index.setSearchBounds(bounds);
        bounded = find(text, 20);
        return plain;
    }
};

TEST_F(BoundedFilters, NewestFilesThatPassReadThroughAnIndex) {
    FileIndex::SearchBounds bounds;
    bounds.broadWordFiles = 2;
    for (std::size_t sortedKindFiles : {std::size_t{2}, std::size_t{100}}) { // walked, or read by kind
        bounds.sortedKindFiles = sortedKindFiles;
        for (const std::string text : {"kind:pdf", "kind:app", "ext:txt", "in:work", "kind:pdf in:play"}) {
            std::vector<Hit> bounded;
            const std::vector<Hit> plain = bothWays(text, bounds, bounded);
            EXPECT_EQ(pathsOf(bounded), pathsOf(plain)) << text;
            for (std::size_t i = 0; i < std::min(plain.size(), bounded.size()); ++i) {
                EXPECT_NEAR(bounded[i].score, plain[i].score, 1e-9) << text;
            }
        }
    }
}

TEST_F(BoundedFilters, AWalkStopsWhenItsBudgetIsSpent) {
    // Newer files that the walk passes before it meets the first text file.
    index.beginBatch();
    for (int i = 0; i < 400; ++i)
        add("/new/scan " + std::to_string(i) + ".pdf", 0.001 * i);
    index.commitBatch();
    FileIndex::SearchBounds bounds;
    bounds.broadWordFiles = 2;
    bounds.walkSteps = 0;
    std::vector<Hit> bounded;
    bothWays("ext:txt", bounds, bounded);
    EXPECT_TRUE(bounded.empty()); // what the walk met before its budget ran out, without failing
    bounds.walkSteps = 4'000'000;
    bothWays("ext:txt", bounds, bounded);
    EXPECT_EQ(bounded.size(), 12u);
}

} // namespace
} // namespace tarvello
