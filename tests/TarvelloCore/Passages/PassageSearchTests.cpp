/*
 * Runs questions through PassageSearch against small in-memory stores and checks which files come
 * back, in what order, with what score and whether the answer is marked weak. Documents go through
 * the chunker and are stored as passages before a search. A search takes words and phrases from
 * the question, matches them in the store's full-text index and ranks files by their passages,
 * with a second list when a word model widens the question. One model used here is unavailable,
 * the other answers from a table and records what it was asked. The last tests check the full-text
 * expression itself.
 */
#include "Passages/PassageChunker.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"
#include "Passages/Utf16.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace tarvello {
namespace {

using Words = std::vector<std::string>;

// A word model from a fixed table, for the expansion path.
class TableNeighbours final : public WordNeighbours {
  public:
    explicit TableNeighbours(std::map<std::string, std::vector<Neighbour>> table)
        : table_(std::move(table)) {}
    bool isAvailable() const override { return true; }
    std::vector<Neighbour> neighbours(std::string_view word, int count) const override {
        // Records the word before the lookup, so a test also sees requests for words the table
        // lacks. The method is const in the interface, which is why the record is mutable.
        asked.emplace_back(word);
        auto it = table_.find(std::string(word));
        if (it == table_.end()) return {};
        std::vector<Neighbour> out = it->second;
        if (out.size() > static_cast<std::size_t>(count)) out.resize(static_cast<std::size_t>(count));
        return out;
    }
    mutable Words asked;

  private:
    std::map<std::string, std::vector<Neighbour>> table_;
};

const NoWordNeighbours noModel;

// Ten small documents of the kind people ask about, stored through the chunker.
class PassageSearchStore : public ::testing::Test {
  protected:
    // Google Test builds a new fixture for each test, so SetUp fills an empty store and no test
    // sees another's files.
    void SetUp() override {
        add("/docs/budget.md", "# Budget 2024\n\nThe quarterly budget for the marketing team is 120,000 "
                               "euros. The Q3 budget review "
                               "happens in October with the finance lead.");
        add("/docs/travel.txt",
            "Travel plan for Lisbon: flights booked with TAP, the hotel is near Alfama, arrival on 12 May.");
        add("/docs/recipes.md",
            "Grandmother's apple pie recipe: apples, cinnamon and butter. Bake the pie for 45 minutes at 180 "
            "degrees.");
        add("/docs/contract.txt",
            "The contractor agreement with M\u00FCller GmbH ends on 31 December; the notice period is three "
            "months.");
        add("/docs/falcon.md",
            "Project Falcon kickoff notes: the falcon prototype ships in spring. The budget owner is Dana.");
        add("/docs/wifi.txt",
            "The office wifi network is called Orchard and the guest network is Orchard-Guest.");
        add("/docs/car.txt",
            "Car insurance renewal: policy number 88-1234, premium 640 euros per year, insurer Allianz.");
        add("/docs/dentist.txt",
            "Dentist appointment moved to Tuesday 9:30 with Dr. Okafor, for a cleaning and a check-up.");
        add("/docs/garden.md", "Garden diary: plant the tomatoes after the last frost, water the basil "
                               "daily, prune the roses in "
                               "March.");
        add("/docs/taxes.txt",
            "Tax return 2023 filed on 2 April; a refund of 1,250 euros is expected in June.");
    }

    void add(const std::string& path, const std::string& text) {
        ChunkedText chunks = PassageChunker::chunk(text, true);
        // Date and size are fixed, so adding one path twice makes upsert return false and fails
        // here. A failed assertion leaves add but not the test that called it.
        ASSERT_TRUE(store.upsert(path, Date(1), 1, chunks.chunks, chunks.truncated));
    }

    PassageStore store{std::nullopt};
};

TEST_F(PassageSearchStore, AnsweringPassageRanksFirst) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"when is the dentist appointment", "/docs/dentist.txt"},
        {"what is the wifi network called", "/docs/wifi.txt"},
        {"how long do I bake the apple pie?", "/docs/recipes.md"},
        {"what is the car insurance policy number", "/docs/car.txt"},
        {"when does the contract with Muller end", "/docs/contract.txt"},
        {"where did I write about \"Project Falcon\"", "/docs/falcon.md"},
        {"how much is the tax refund", "/docs/taxes.txt"},
        {"when should I plant tomatoes", "/docs/garden.md"},
        {"which hotel in Lisbon", "/docs/travel.txt"},
        {"what is the Q3 budget review", "/docs/budget.md"},
    };
    for (const auto& [question, path] : cases) {
        auto result = PassageSearch::search(store, question, 4, false, noModel);
        ASSERT_FALSE(result.hits.empty()) << question;
        EXPECT_EQ(result.hits[0].path, path) << question;
        EXPECT_FALSE(result.weak) << question;
        EXPECT_FALSE(result.hits[0].highlights.empty()) << question;
    }
}

TEST_F(PassageSearchStore, HitsCarryExcerptPageHeadingAndOffsets) {
    auto result = PassageSearch::search(store, "what is the Q3 budget review", 4, false, noModel);
    ASSERT_FALSE(result.hits.empty());
    const auto& hit = result.hits[0];
    EXPECT_EQ(hit.heading, "Budget 2024");
    EXPECT_EQ(hit.page, std::nullopt);
    EXPECT_EQ(hit.chunkStart, 0);
    EXPECT_GT(hit.chunkEnd, 100);
    EXPECT_LE(utf16::length(hit.passage), 200);
    EXPECT_FALSE(hit.fromExpansion);
    for (const auto& range : hit.highlights) {
        // tokens() lower-cases the slice, so "Q3" compares equal to "q3". Taking element 0 relies
        // on a highlight holding at least one token.
        const std::string word =
            PassageSearch::tokens(std::string(utf16::slice(hit.passage, range.start, range.end)))[0].word;
        EXPECT_TRUE(word == "q3" || word == "budget" || word == "review") << word;
    }
    // The budget is mentioned in two files; each file appears once.
    auto budget = PassageSearch::search(store, "? budget", 4, false, noModel);
    std::set<std::string> paths;
    for (const auto& h : budget.hits)
        EXPECT_TRUE(paths.insert(h.path).second) << h.path;
    EXPECT_EQ(paths, (std::set<std::string>{"/docs/budget.md", "/docs/falcon.md"}));
}

TEST_F(PassageSearchStore, OnePassagePerFileWithTheSecondPassageWeighed) {
    // 600 words about insurance make several passages of one file.
    std::string longText;
    for (int i = 0; i < 150; ++i)
        longText += "insurance claims word" + std::to_string(i) + " filler. ";
    add("/docs/long.txt", longText);
    auto result = PassageSearch::search(store, "? insurance claims", 4, false, noModel);
    // Several passages of the long file match, yet it takes one place in the result. The car file
    // matches by "insurance" alone.
    ASSERT_EQ(result.hits.size(), 2u);
    EXPECT_EQ(result.hits[0].path, "/docs/long.txt");
    EXPECT_EQ(result.hits[1].path, "/docs/car.txt");
    // Ranks 0 and 1 of the one list: 1/1 + a small share (0.005) of 1/2; the car file has its own
    // passage only, further down. The share is written out: a share of nothing would pass a
    // comparison with the constant itself.
    EXPECT_DOUBLE_EQ(result.hits[0].score, 1.0 + 0.005 / 2);
    EXPECT_GT(result.hits[0].score, 1.0) << "the second passage adds its share";
    // The long file holds ranks 0 and 1, so the car file's passage is at rank 2 or lower and
    // scores at most 1/3.
    EXPECT_LT(result.hits[1].score, 1.0 / 2);
    // The limit counts files, not passages: with a limit of 1 the leading file still gets the
    // share of its second passage, as the whole hit compares equal.
    const auto limited = PassageSearch::search(store, "? insurance claims", 1, false, noModel);
    ASSERT_EQ(limited.hits.size(), 1u);
    EXPECT_EQ(limited.hits[0], result.hits[0]);
}

TEST_F(PassageSearchStore, NothingToSearchForIsWeakAndEmpty) {
    // Question and filler words alone leave nothing to look up; that gives an empty weak result,
    // not an error.
    for (const char* text : {"what is", "the of a", "", "?"}) {
        auto result = PassageSearch::search(store, text, 4, false, noModel);
        EXPECT_TRUE(result.hits.empty()) << text;
        EXPECT_TRUE(result.weak) << text;
    }
    auto none = PassageSearch::search(store, "what is the budget", 0, false, noModel);
    EXPECT_TRUE(none.hits.empty());
    EXPECT_TRUE(none.weak);
    auto unknown = PassageSearch::search(store, "where is the zeppelin hangar", 4, false, noModel);
    EXPECT_TRUE(unknown.hits.empty());
    EXPECT_TRUE(unknown.weak);
}

TEST_F(PassageSearchStore, PhrasesRequiredThenDroppedWhenNothingHoldsThem) {
    // A phrase that occurs: only passages holding it.
    auto held =
        PassageSearch::search(store, "which note mentions \"falcon prototype\" budget", 4, false, noModel);
    // The file about the marketing budget holds "budget" but not the phrase, and is left out: a
    // word alone does not admit a passage while the phrase is required.
    ASSERT_EQ(held.hits.size(), 1u);
    EXPECT_EQ(held.hits[0].path, "/docs/falcon.md");
    EXPECT_FALSE(held.weak); // need 1 of 2: the phrase is covered

    // A phrase nothing holds, with a word that occurs: found by the word, but unsure.
    auto dropped =
        PassageSearch::search(store, "where did I mention \"blue falcon\" budget", 4, false, noModel);
    ASSERT_FALSE(dropped.hits.empty());
    EXPECT_TRUE(dropped.weak);
    for (const auto& hit : dropped.hits)
        for (const auto& range : hit.highlights)
            EXPECT_EQ(std::string(utf16::slice(hit.passage, range.start, range.end)).find(' '),
                      std::string::npos);

    // The lists report the terms that were really searched: after the second attempt without
    // phrases, the phrase list is empty and phrasesDropped tells why.
    auto lists = PassageSearch::lexicalLists(store, {{"budget"}, {"blue falcon"}}, false, noModel);
    EXPECT_TRUE(lists.phrasesDropped);
    EXPECT_TRUE(lists.phrases.empty());
    EXPECT_FALSE(lists.primary.empty());

    // Only a phrase, and nothing holds it: no retry, empty and weak.
    auto only = PassageSearch::search(store, "\"purple zeppelin\"", 4, false, noModel);
    EXPECT_TRUE(only.hits.empty());
    EXPECT_TRUE(only.weak);
    // With no words there is nothing to search for once the phrase is gone, so the phrase stays in
    // the lists and the flag stays false.
    auto onlyLists = PassageSearch::lexicalLists(store, {{}, {"purple zeppelin"}}, false, noModel);
    EXPECT_FALSE(onlyLists.phrasesDropped);
    EXPECT_EQ(onlyLists.phrases, (Words{"purple zeppelin"}));
}

TEST_F(PassageSearchStore, ExpansionChangesResultsOnlyThroughTheWordModel) {
    // Of the neighbours of "physician", "d" is too short, "check-up" holds a hyphen and "medic" at
    // 0.9 is too far. Of those of "visit", "physician" is a question word, "appointment" at 0.849
    // is just close enough and "Dentist" repeats "dentist". "year" would show that "1999" had been
    // looked up.
    const TableNeighbours model({
        {"physician", {{"dentist", 0.30}, {"doctor", 0.40}, {"d", 0.5}, {"check-up", 0.5}, {"medic", 0.9}}},
        {"visit", {{"physician", 0.2}, {"appointment", 0.849}, {"Dentist", 0.1}}},
        {"1999", {{"year", 0.1}}},
    });
    const char* question = "when is my physician visit in 1999";
    // Expansion is off, so even an available model must not be asked, and none of the question's
    // content words occurs in the ten documents.
    auto plain = PassageSearch::search(store, question, 4, false, model);
    EXPECT_TRUE(plain.hits.empty());
    EXPECT_TRUE(plain.expansionWords.empty());
    EXPECT_TRUE(model.asked.empty());

    auto widened = PassageSearch::search(store, question, 4, true, model);
    // Neighbours closer than 0.85, letters only, two characters at least, not question
    // words, each once; no neighbours for a word with a digit.
    EXPECT_EQ(widened.expansionWords, (Words{"dentist", "doctor", "appointment"}));
    EXPECT_EQ(model.asked, (Words{"physician", "visit"}));
    ASSERT_FALSE(widened.hits.empty());
    EXPECT_EQ(widened.hits[0].path, "/docs/dentist.txt");
    EXPECT_TRUE(widened.hits[0].fromExpansion);
    EXPECT_TRUE(widened.weak); // the passage holds none of the question's own words

    // Without a word model nothing widens, whatever `expand` says.
    EXPECT_FALSE(PassageSearch::expansionAvailable(noModel));
    EXPECT_TRUE(PassageSearch::expansionAvailable(model));
    EXPECT_EQ(PassageSearch::search(store, question, 4, true, noModel), plain);
}

TEST_F(PassageSearchStore, PassageInBothListsScoresTwice) {
    const TableNeighbours model({{"wifi", {{"orchard", 0.2}}}});
    auto result = PassageSearch::search(store, "? wifi", 4, true, model);
    ASSERT_EQ(result.hits.size(), 1u);
    // The first place of a fused list gives 1/60, so two first places give 2/60, about 0.033. A
    // lone list scores on another scale, so fused and plain scores cannot be compared with each
    // other.
    EXPECT_DOUBLE_EQ(result.hits[0].score, 2.0 / 60);
    EXPECT_FALSE(result.hits[0].fromExpansion);
    // A lone list is not fused: its first passage scores 1/1.
    auto plain = PassageSearch::search(store, "? wifi", 4, false, model);
    EXPECT_DOUBLE_EQ(plain.hits[0].score, 1.0);
}

// Everyday documents answer a question in one short passage with all its words; manuals
// mention one of those words in passage after passage, as a disk guide speaks of head
// parking. The answering file must lead, not a manual with two passages of one word.
TEST(PassageSearchRanking, TheFileWhosePassageHoldsTheWholeQuestionLeads) {
    struct Case {
        const char* question;
        const char* answer;
        std::vector<std::string> words; // each repeated through some manuals
    };
    const std::vector<Case> cases = {
        {"what is the parking fee for visitors",
         "Parking rules. What is the parking fee for visitors? Visitors pay 3 euros per day at the east "
         "gate.",
         {"parking", "fee", "visitors"}},
        {"how do I request a new laptop?",
         "Laptop policy. How do I request a new laptop? Open a ticket and your manager approves it.",
         {"request", "laptop"}},
    };
    // A store of its own: bm25 weighs a word by how rare it is in the whole corpus, so other
    // documents would shift the ranks.
    PassageStore store(std::nullopt);
    const auto add = [&](const std::string& path, const std::string& text) {
        const ChunkedText chunks = PassageChunker::chunk(text, false);
        ASSERT_TRUE(store.upsert(path, Date(1), 1, chunks.chunks, chunks.truncated));
    };
    // About 700 words, several passages, the word in every sentence of eleven.
    const auto manual = [](const std::string& word, int seed) {
        // 64 sentences of 11 words make 704 words. Ten running term numbers start 3 further on in
        // each sentence and wrap at 53: with seed 0, sentence 1 runs from term3 to term12. The
        // seed shifts the start, so the copies differ.
        std::string text;
        for (int sentence = 0; sentence < 64; ++sentence) {
            for (int i = 0; i < 10; ++i)
                text += "term" + std::to_string((seed * 7 + sentence * 3 + i) % 53) + " ";
            text += word + ". ";
        }
        return text;
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        add("/everyday/answer" + std::to_string(c) + ".txt", cases[c].answer);
        for (std::size_t w = 0; w < cases[c].words.size(); ++w)
            for (int copy = 0; copy < 3; ++copy) {
                const int seed = static_cast<int>(c * 100 + w * 10) + copy;
                // The path comes from the word and the copy alone. A word used in two cases would
                // give one path twice, and the second upsert, with equal date and size, would
                // return false and fail.
                add("/manuals/" + cases[c].words[w] + std::to_string(copy) + ".txt",
                    manual(cases[c].words[w], seed));
            }
    }
    // Twenty manuals without a question word keep "parking", "laptop" and the others rare in the
    // corpus, which gives them weight in bm25.
    for (int plain = 0; plain < 20; ++plain)
        add("/manuals/plain" + std::to_string(plain) + ".txt", manual("filler", 1000 + plain));

    for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto result = PassageSearch::search(store, cases[c].question, 4, false, noModel);
        // More files match than the limit allows: the first question has its answer and nine
        // manuals, the second its answer and six.
        ASSERT_EQ(result.hits.size(), 4u) << cases[c].question;
        EXPECT_EQ(result.hits[0].path, "/everyday/answer" + std::to_string(c) + ".txt") << cases[c].question;
        EXPECT_FALSE(result.weak) << cases[c].question;
        std::set<std::string> files;
        for (const auto& hit : result.hits)
            EXPECT_TRUE(files.insert(hit.path).second) << hit.path;
    }
}

TEST(PassageSearchRanking, EqualFileScoresAreOrderedByPath) {
    // "/z/a.txt" leads the plain list and "/a/b.txt" the widened one, so both files score
    // 1/60 + 1/61 and their paths decide.
    PassageStore store(std::nullopt);
    auto add = [&](const std::string& path, const std::string& text) {
        ASSERT_TRUE(store.upsert(path, Date(1), 1, PassageChunker::chunk(text, false).chunks, false));
    };
    // Both texts are six words long, so bm25's length adjustment treats them alike and the word
    // counts decide: three times "alpha" against one, then five times "beta" against none.
    add("/z/a.txt", "alpha alpha alpha gamma gamma gamma");
    add("/a/b.txt", "alpha beta beta beta beta beta");
    const TableNeighbours model({{"alpha", {{"beta", 0.1}}}});
    auto lists = PassageSearch::lexicalLists(store, {{"alpha"}, {}}, true, model);
    ASSERT_EQ(lists.primary.size(), 2u);
    ASSERT_EQ(lists.expanded.size(), 2u);
    EXPECT_EQ(lists.primary[0], lists.expanded[1]);

    auto result = PassageSearch::search(store, "? alpha", 4, true, model);
    ASSERT_EQ(result.hits.size(), 2u);
    // Exact equality is right here: both scores add the same two numbers, in either order, and
    // floating-point addition gives the same sum both ways.
    EXPECT_EQ(result.hits[0].score, result.hits[1].score);
    EXPECT_EQ(result.hits[0].path, "/a/b.txt");
    EXPECT_EQ(result.hits[1].path, "/z/a.txt");
}

TEST(PassageSearchExpression, ClausesAreQuotedTokensOnly) {
    EXPECT_EQ(PassageSearch::matchExpression({"budget", "q3"}, {}), "\"budget\" OR \"q3\"");
    // The phrase stands twice. The first part requires it; the second lists it beside the words,
    // so a passage with the phrase but without "budget" still matches, while "budget" adds to the
    // rank.
    EXPECT_EQ(PassageSearch::matchExpression({"budget"}, {"project falcon"}),
              "(\"project falcon\") AND (\"project falcon\" OR \"budget\")");
    EXPECT_EQ(PassageSearch::matchExpression({}, {"project falcon"}),
              "(\"project falcon\") AND (\"project falcon\")");
    // The dot splits "3.14" into two tokens, and one pair of quotes keeps them together as a
    // phrase.
    EXPECT_EQ(PassageSearch::matchExpression({"3.14"}, {}), "\"3 14\"");
    EXPECT_EQ(PassageSearch::matchExpression({"--", "\"\""}, {"()"}), std::nullopt);
    EXPECT_EQ(PassageSearch::matchExpression({}, {}), std::nullopt);
}

TEST(PassageSearchExpression, HostileQuestionsNeverReachFts5AsSyntax) {
    const std::vector<const char*> questions = {
        "what is NEAR(budget report, 2) OR content:secret*",
        "where did I write \"a\" AND \"b\" NOT (c OR d)",
        "? ^budget - \"unclosed",
        "which file has col:umn * ( ) { } [ ] + : \" '",
        "? \u201Cproject \"falcon\u201D NEAR/3 x",
    };
    // Every clause is a quoted run of lower-case tokens, alone or in parentheses.
    auto isClause = [](std::string piece) {
        if (!piece.empty() && piece.front() == '(') piece.erase(0, 1);
        if (!piece.empty() && piece.back() == ')') piece.pop_back();
        if (piece.size() < 3 || piece.front() != '"' || piece.back() != '"') return false;
        // Splitting the inside into tokens again and joining them with spaces must give it back
        // unchanged. A stray quote, an operator sign or a capital would be lost or altered, so the
        // comparison would fail.
        const std::string inside = piece.substr(1, piece.size() - 2);
        Words words;
        for (const auto& token : PassageSearch::tokens(inside))
            words.push_back(token.word);
        return text::join(words, " ") == inside;
    };
    PassageStore store(std::nullopt);
    ChunkedText chunks =
        PassageChunker::chunk("near budget report content secret and a b c d falcon project col umn", false);
    ASSERT_TRUE(store.upsert("/docs/a.txt", Date(1), 1, chunks.chunks, false));
    for (const char* question : questions) {
        const QuestionTerms terms = QuestionDetector::contentWords(question);
        auto expression = PassageSearch::matchExpression(terms.words, terms.phrases);
        ASSERT_TRUE(expression) << question;
        // Split on the operators this code writes; every piece left is one quoted clause.
        std::string rest = text::replaceAll(text::replaceAll(*expression, " AND (", "\n"), " AND ", "\n");
        rest = text::replaceAll(rest, " OR ", "\n");
        std::stringstream pieces(rest);
        for (std::string piece; std::getline(pieces, piece);)
            EXPECT_TRUE(isClause(piece)) << question << " -> " << piece;
        // The store answers a malformed expression with an empty list, not an exception, so the
        // hit count is what shows that FTS5 accepted this one. The single document holds at least
        // one word of each question.
        auto result = PassageSearch::search(store, question, 4, false, noModel);
        EXPECT_EQ(result.hits.size(), 1u) << question << " -> " << *expression;
    }
}

} // namespace
} // namespace tarvello
