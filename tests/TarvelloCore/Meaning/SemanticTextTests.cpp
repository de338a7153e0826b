/*
 * Checks the short text built from a file for its embedding. text first decides by kind of file
 * and amount of content whether there is one at all; make then joins the words of the name with
 * collapsed prose or, for code, with a summary of comments and declared names.
 */
#include "Meaning/SemanticText.h"

#include "Support/Paths.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

FileRecord record(const std::string& name) { return FileRecord::make("/docs/" + name, 100, Date(0)); }

TEST(SemanticTextTest, OnlyDocumentsTextAndCodeGetAText) {
    // The content is well over thirty characters, so the kind of file alone decides here.
    const std::string content = "# Notes on the harbour walk and the lighthouse at dusk\n";
    for (const char* name : {"photo.jpg", "song.mp3", "budget.xlsx", "archive.zip", "movie.mp4", "thing.xyz"})
        EXPECT_FALSE(SemanticText::text(record(name), content).has_value()) << name;
    for (const char* name : {"paper.pdf", "letter.docx", "deck.pptx", "notes.txt", "main.py"})
        EXPECT_TRUE(SemanticText::text(record(name), content).has_value()) << name;
}

TEST(SemanticTextTest, TextAndCodeNeedThirtyCharactersMoreThanTheirNameWords) {
    // "notes" + ". " + 27 characters adds 29; one more adds 30.
    EXPECT_FALSE(SemanticText::text(record("notes.txt"), std::string(27, 'a')).has_value());
    // The expected text has 35 characters, 30 more than the 5 of "notes", which is the least that
    // passes.
    EXPECT_EQ(SemanticText::text(record("notes.txt"), std::string(28, 'a')), "notes. " + std::string(28, 'a'));
    EXPECT_EQ(SemanticText::text(record("Scan.pdf"), std::nullopt), "Scan") << "a PDF keeps its name words alone";
    EXPECT_EQ(SemanticText::text(record("Scan.pdf"), ""), "Scan");
}

TEST(SemanticTextTest, NameWordsLeaveOutTheExtensionAndSplitCamelCase) {
    EXPECT_EQ(SemanticText::make("quarterlyReport_2024.pdf", std::nullopt, "pdf"), "quarterly Report 2024");
    // The leading dot starts no extension here: the extension passed is empty, so the whole name
    // stays and only the dot goes.
    EXPECT_EQ(SemanticText::make(".bashrc", std::nullopt, ""), "bashrc");
    EXPECT_EQ(SemanticText::make("a-b.c.txt", std::nullopt, "txt"), "a b c");
}

TEST(SemanticTextTest, ProseIsCollapsedAndCutTo400Characters) {
    EXPECT_EQ(SemanticText::make("Memo.txt", "  first line\n\n\tsecond   line ", "txt"),
              "Memo.  first line second line ");
    const std::string long_(1000, 'x');
    EXPECT_EQ(SemanticText::make("m.txt", long_, "txt"), "m. " + std::string(400, 'x'));
    // Characters are user-perceived: a letter with its combining mark counts once.
    std::string accented;
    for (int i = 0; i < 500; ++i)
        accented += "e\xCC\x81";
    // The size is in bytes: "m. " takes 3, and each of the 400 kept characters takes 3, one for
    // the letter and two for the mark.
    EXPECT_EQ(SemanticText::make("m.txt", accented, "txt").size(), 3u + 400u * 3u);
}

TEST(SemanticTextTest, CodeIsSummarisedByCommentsAndDeclaredNames) {
    struct Case {
        const char* name;
        const char* file;
        const char* content;
        const char* expected;
    };
    // The expected texts have three parts joined by ". ": name words, comments, declared names.
    // Without comments the middle part is empty but its separator stays, which gives "shapes. .
    // draw Circle Square". Declared names are split like file names, so ClipStore becomes "Clip
    // Store" and count_words "count words". In x.js the name "go" is too short, so the search
    // moves on and finds Point.
    const Case cases[] = {
        {"swift: block comment, imports skipped", "IndexLoader.swift",
         "import Foundation\n/* Loads the index\n   from disk */\nfunc loadIndex() {}\n",
         "Index Loader. Loads the index from disk. load Index"},
        {"c++: includes skipped, line comments kept", "store.cpp",
         "#include <vector>\n// Keeps every clip\nclass ClipStore {\n  struct Item {};\n};\nusing namespace std;\n",
         "store. Keeps every clip. Clip Store Item"},
        {"python: docstring block and defs", "tool.py",
         "#!/usr/bin/env python3\n\"\"\"\nCounts words\n\"\"\"\nfrom os import path\ndef count_words(text):\n  pass\n",
         "tool. Counts words. count words"},
        {"no comments: the summary starts with a separator", "shapes.ts",
         "export function drawCircle() {}\nexport const Square = 1;\n",
         "shapes. . draw Circle Square"},
        {"short names move on to later keywords", "x.js",
         "function go() { return struct Point }\n", "x. . Point"},
        {"a keyword inside a name gives no name", "y.swift",
         "let subclass = 1\nfinal class Store {}\n", "y. . Store"},
    };
    // The extension is passed in separately and selects between prose and code, so it is taken
    // from the same file name.
    for (const Case& c : cases)
        EXPECT_EQ(SemanticText::make(c.file, std::string(c.content), paths::lowercasedExtension(c.file)), c.expected) << c.name;
}

} // namespace
} // namespace tarvello
