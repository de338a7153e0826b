/*
 * Checks how typed text is told apart as a question or a search, and how the terms to look for are
 * drawn from it. isQuestion() decides from question marks, opening words, filters and length, and
 * forced() looks only for a leading question mark. contentWords() yields words and quoted phrases,
 * and rawTokens() shows the splitting without the filtering. The tests are tables of inputs with
 * expected results, and no state passes between cases.
 */
#include "Passages/QuestionDetector.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Words = std::vector<std::string>;

TEST(QuestionDetector, TellsQuestionsFromSearches) {
    struct Case {
        const char* text;
        bool question;
    };
    // Many rows come in pairs on either side of a rule. Six words make a question and five do not,
    // unless another rule applies. An opener needs something after it, so "did i" fails and "did i
    // pay" passes. A filter needs text on both sides of its colon: "kind:pdf" turns six words into
    // a search, while "kind: pdf" and ":pdf" do not.
    const std::vector<Case> cases = {
        {"", false},
        {"  \n\t ", false},
        {"?", true},
        {"? budget", true},
        {"  ?budget", true},
        {"budget?", true},
        {"what?", true},
        {"what budget", true},
        {"what", false},
        {"Why, exactly", true},
        {"\u00BFwhat\u00A1 budget", true}, // punctuation trimmed from the first word
        {"is there a budget", true},
        {"is there", false},
        {"did i", false},
        {"did i pay", true},
        {"find the file budget", true},
        {"find the filings", false},
        {"quarterly report numbers for the board meeting", true},
        {"quarterly report numbers for the board", true},
        {"quarterly report numbers for board", false},
        {"report kind:pdf from last year march", false},
        {"report kind: pdf from last year", true},
        {"report :pdf from last year march", true},
        {"which invoice kind:pdf", true},
        {"is there anything kind:pdf", true}, // an opener decides before the filter
        {"invoice.pdf", false},
        {"ext:pdf", false},
        {"\"project falcon\"", false},
        {"budget 2024", false},
        {"Wo ist die Rechnung vom letzten Monat bitte", true},       // more than five words
        {"\u6211\u7684\u53D1\u7968\u5728\u54EA\u91CC", false},       // one word without spaces
        {"\u6211\u7684\u53D1\u7968\u5728\u54EA\u91CC\uFF1F", false}, // a full-width question mark is not "?"
        {"\u00BFD\u00F3nde est\u00E1 la factura?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionDetector::isQuestion(c.text), c.question) << c.text;
}

TEST(QuestionDetector, ForcedByLeadingQuestionMark) {
    EXPECT_TRUE(QuestionDetector::forced("  ?budget"));
    EXPECT_FALSE(QuestionDetector::forced("budget?"));
    EXPECT_FALSE(QuestionDetector::forced(""));
}

TEST(QuestionDetector, ContentWordsAndPhrases) {
    struct Case {
        const char* text;
        Words words;
        Words phrases;
    };
    // Words are lowercased, kept once and stripped of English filler, which is why the French row
    // keeps "est" and "la". A single letter is dropped but a single digit stays. Quoted text goes
    // to the phrases and not to the words, with its spaces collapsed; an unclosed quote is
    // ignored.
    const std::vector<Case> cases = {
        {"What is the deadline for the Q3 report?", {"deadline", "q3", "report"}, {}},
        {"where did I mention \u201CProject Falcon\u201D budget", {"budget"}, {"project falcon"}},
        {"\"budget report", {"budget", "report"}, {}},
        {"kind:pdf invoices 2023", {"invoices", "2023"}, {}},
        {"x y 7", {"7"}, {}},
        {"what is", {}, {}},
        {"budget Budget budget plan", {"budget", "plan"}, {}},
        {"??what is the plan", {"plan"}, {}},
        {"? ext: in:work kind:pdf taxes", {"taxes"}, {}},
        {"which file contains \"Net  Revenue\" and \"net revenue\" or \"  \"", {}, {"net revenue"}},
        {"\"alpha\" beta \"alpha\"", {"beta"}, {"alpha"}},
        {"is there a contract with Müller-Lüdenscheid?", {"contract", "müller", "lüdenscheid"}, {}},
        {"pi is 3.14 or 1,000 on 2024-05-01", {"pi", "3.14", "1,000", "2024-05-01"}, {}},
        {"find the file that mentions NEAR(x*) OR \"a:b\"", {"near"}, {"a b"}},
        {"where is the invoice from Zürich", {"invoice", "zürich"}, {}},
        {"Où est la facture de 2023 ?", {"où", "est", "la", "facture", "de", "2023"}, {}},
    };
    for (const auto& c : cases) {
        QuestionTerms terms = QuestionDetector::contentWords(c.text);
        EXPECT_EQ(terms.words, c.words) << c.text;
        EXPECT_EQ(terms.phrases, c.phrases) << c.text;
        // Terms are empty only when both lists are, so a lone phrase still counts.
        EXPECT_EQ(terms.isEmpty(), c.words.empty() && c.phrases.empty()) << c.text;
    }
}

TEST(QuestionDetector, RawTokensKeepSeparatorsOnlyBetweenDigits) {
    struct Case {
        const char* text;
        Words tokens;
    };
    // A separator stays only with a digit on both sides, so "x2.5-beta" splits at the hyphen and
    // "5..5" gives two tokens. Filler and single letters are kept here, and a combining accent
    // stays with its letter uncomposed.
    const std::vector<Case> cases = {
        {"x2.5-beta, 3.5", {"x2.5", "beta", "3.5"}},
        {"a.b x-ray end.", {"a", "b", "x", "ray", "end"}},
        {"1,000 and 2024-05-01", {"1,000", "and", "2024-05-01"}},
        {".5 5. 5..5", {"5", "5", "5", "5"}},
        {"cafe\u0301 na\u00EFve", {"cafe\u0301", "na\u00EFve"}},
        {"\U0001F600smile", {"smile"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionDetector::rawTokens(c.text), c.tokens) << c.text;
}

} // namespace
} // namespace tarvello
