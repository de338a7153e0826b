/*
 * Checks how a document is read into text or pages and then cut into passages. read() takes a
 * path, an extension, a recorded size and a character limit; plain files come back as one text,
 * PDFs as numbered pages. chunks() takes the first three of these and returns overlapping windows
 * of words, each with its position and page. A refused file, or one with no text, gives an empty
 * result from both. Each test builds its files in its own TempTree, so the tests do not depend on
 * one another.
 */
#include "Passages/PassageText.h"

#include "Support/Paths.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

using testing::TempTree;

std::int64_t sizeOf(const std::string& content) {
    return static_cast<std::int64_t>(content.size());
}

// Numbers the words so that a test can tell which part of the source a passage holds: words(3)
// gives "word0 word1 word2". The separator goes before each word but the first, which leaves no
// space at either end to upset exact comparisons.
std::string words(int count, const std::string& word = "word") {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + word + std::to_string(i);
    return out;
}

TEST(PassageText, SixteenEligibleExtensionsInAnyCase) {
    // The loop below names sixteen extensions, so a format added to the list without being named
    // here fails on the count.
    EXPECT_EQ(PassageText::extensions().size(), 16u);
    for (const char* ext : {"pdf", "TXT", "md", "Markdown", "rtf", "rst", "org", "adoc", "tex", "docx", "doc",
                            "odt", "pptx", "odp", "xlsx", "ODS"})
        EXPECT_TRUE(PassageText::isEligible(ext)) << ext;
    for (const char* ext : {"", "csv", "html", "json", "swift", "key", "pages"})
        EXPECT_FALSE(PassageText::isEligible(ext)) << ext;
}

TEST(PassageText, PlainTextIsDecodedAndRefusedWhenBinaryOrTooLarge) {
    TempTree tree;
    const std::string utf8 = "Na\u00EFve caf\u00E9 notes\n\nSecond paragraph.";
    auto read = PassageText::read(tree.file("a.md", utf8), "md", sizeOf(utf8), 400'000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, utf8);
    EXPECT_FALSE(read->pages);

    // 0xE9 followed by a space is not valid UTF-8, so the bytes have to be taken as Latin-1, where
    // they are accented letters. Neither the space nor the m after an escape is a hex digit, so
    // each escape ends after two digits.
    const std::string latin1 = "caf\xE9 cr\xE8me";
    read = PassageText::read(tree.file("b.txt", latin1), "txt", sizeOf(latin1), 400'000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "caf\u00E9 cr\u00E8me");

    // The zero byte is built as its own string because a std::string made from a literal would
    // stop at it.
    std::string binary = "text" + std::string(1, '\0') + "more";
    EXPECT_FALSE(PassageText::read(tree.file("c.txt", binary), "txt", sizeOf(binary), 400'000));
    // A zero byte beyond the first 4096 bytes does not make a file binary.
    std::string late = std::string(4096, 'a') + std::string(1, '\0');
    // The zero byte is at index 4096, the first position outside the inspected range, which pins
    // the edge exactly.
    EXPECT_TRUE(PassageText::read(tree.file("d.txt", late), "txt", sizeOf(late), 400'000));

    // The size limit is judged on the recorded size, not on the file.
    const std::string small = "small file";
    const std::string path = tree.file("e.txt", small);
    // The file holds 10 bytes and only the size argument changes: 2,000,000 is accepted and one
    // more is refused, so the limit is inclusive.
    EXPECT_TRUE(PassageText::read(path, "txt", 2'000'000, 400'000));
    EXPECT_FALSE(PassageText::read(path, "txt", 2'000'001, 400'000));

    // At most maxChars characters, counted as grapheme clusters.
    read = PassageText::read(tree.file("f.txt", "e\u0301e\u0301e\u0301e\u0301"), "txt", 12, 3);
    ASSERT_TRUE(read);
    // The input is four clusters of an e and a combining accent, 8 code points in 12 bytes. A
    // limit of 3 keeps three whole clusters, 9 bytes; a limit on code points would have stopped in
    // the middle of the text's second accented letter.
    EXPECT_EQ(read->text, "e\u0301e\u0301e\u0301");

    EXPECT_FALSE(PassageText::read(tree.path("missing.txt"), "txt", 10, 400'000));
    EXPECT_FALSE(PassageText::read(tree.file("g.csv", "a,b"), "csv", 3, 400'000));
}

TEST(PassageText, SecretFilesAreNeverOpened) {
    TempTree tree;
    const std::string content = "the password is hunter2 and more words";
    // These extensions are all eligible, so the extension check cannot be what refuses the files.
    for (const char* name : {"passwords.txt", "api_key.md", ".env.local.txt", "credentials.docx"}) {
        const std::string path = tree.file(name, content);
        EXPECT_FALSE(PassageText::read(path, paths::extension(name), sizeOf(content), 400'000)) << name;
        EXPECT_FALSE(PassageText::chunks(path, paths::extension(name), sizeOf(content))) << name;
    }
}

TEST(PassageText, PdfPagesKeepTheirTrueNumbersWithinThePageAndCharacterLimits) {
    TempTree tree;
    const std::string pdf = testing::makePdf({"First page text", "", "Third page text"});
    auto read = PassageText::read(tree.file("a.pdf", pdf), "pdf", sizeOf(pdf), 400'000);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->pages);
    EXPECT_FALSE(read->text);
    // The empty second page is dropped, but the third keeps number 3, so a page number must not be
    // worked out from the position in this list.
    ASSERT_EQ(read->pages->size(), 2u);
    EXPECT_EQ((*read->pages)[0], (std::pair<std::int64_t, std::string>{1, "First page text"}));
    EXPECT_EQ((*read->pages)[1].first, 3);

    // Reading stops after the page at which the total reaches the limit.
    std::vector<std::string> tenChars(6, "abcdefghij");
    const std::string six = testing::makePdf(tenChars);
    // With ten characters a page the total runs 10, 20, 30. A limit of 25 is first reached on page
    // 3, and so is the limit of 30 below, which shows that reaching the limit exactly is enough to
    // stop.
    read = PassageText::read(tree.file("b.pdf", six), "pdf", sizeOf(six), 25);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pages->size(), 3u);
    read = PassageText::read(tree.file("c.pdf", six), "pdf", sizeOf(six), 30);
    EXPECT_EQ(read->pages->size(), 3u);

    // One character a page keeps the total far below 400,000, so the cut at 400 can only come from
    // the page limit.
    std::vector<std::string> many(500, "p");
    const std::string big = testing::makePdf(many);
    read = PassageText::read(tree.file("d.pdf", big), "pdf", sizeOf(big), 400'000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pages->size(), 400u);
    EXPECT_EQ(read->pages->back().first, 400);

    // The same PDF was read above with its real size; the recorded size alone makes it refused
    // here.
    EXPECT_FALSE(PassageText::read(tree.file("e.pdf", pdf), "pdf", 60'000'001, 400'000));
    EXPECT_FALSE(PassageText::read(tree.file("f.pdf", "%PDF-1.4 broken"), "pdf", 15, 400'000));
    const std::string blank = testing::makePdf({"", ""});
    EXPECT_FALSE(PassageText::read(tree.file("g.pdf", blank), "pdf", sizeOf(blank), 400'000));
}

TEST(PassageText, PdfPassagesCarryTheirPageAndNeverSpanTwoPages) {
    TempTree tree;
    // Lines of ten words each: the page layout keeps them as lines of text.
    auto page = [](int lines, const std::string& word) {
        std::string out;
        for (int i = 0; i < lines; ++i)
            out += words(10, word) + "\n";
        return out;
    };
    const std::string pdf = testing::makePdf({page(30, "alpha"), "", page(3, "gamma")});
    auto result = PassageText::chunks(tree.file("report.pdf", pdf), "PDF", sizeOf(pdf));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->chunks.size(), 3u); // 300 words make two windows; page 3 one more
    EXPECT_EQ(result->chunks[0].page, 1);
    EXPECT_EQ(result->chunks[1].page, 1);
    EXPECT_EQ(result->chunks[2].page, 3);
    // The start is counted within the page and begins again at 0, while seq runs on through the
    // whole document.
    EXPECT_EQ(result->chunks[2].start, 0);
    EXPECT_EQ(result->chunks[2].seq, 2);
    EXPECT_EQ(result->chunks[2].text,
              words(10, "gamma") + " " + words(10, "gamma") + " " + words(10, "gamma"));
    for (const auto& chunk : result->chunks) {
        EXPECT_EQ(chunk.heading, std::nullopt);
        // Compares both ways: page 3 passages must contain gamma and page 1 passages must not.
        EXPECT_EQ(chunk.text.find("gamma") != std::string::npos, chunk.page == 3);
    }
}

TEST(PassageText, OfficeRtfAndMarkdownDocumentsBecomePassages) {
    TempTree tree;
    const std::string docx =
        testing::makeDocx({"Quarterly budget review", "The budget grew by ten percent."});
    auto result = PassageText::chunks(tree.file("budget.docx", docx), "docx", sizeOf(docx));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->chunks.size(), 1u);
    // The two paragraphs are joined by a single space, as line breaks inside a passage are.
    EXPECT_EQ(result->chunks[0].text, "Quarterly budget review The budget grew by ten percent.");
    EXPECT_EQ(result->chunks[0].page, std::nullopt);

    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Meeting caf\\'e9 notes\\par Next line}";
    result = PassageText::chunks(tree.file("notes.rtf", rtf), "rtf", sizeOf(rtf));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->chunks[0].text, "Meeting caf\u00E9 notes Next line");
    EXPECT_FALSE(PassageText::read(tree.file("big.rtf", rtf), "rtf", 20'000'001, 400'000));

    const std::string markdown = "# Travel plan\n\n" + words(300) + "\n";
    result = PassageText::chunks(tree.file("plan.md", markdown), "md", sizeOf(markdown));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->chunks.size(), 2u);
    // The heading is stored without its # mark.
    EXPECT_EQ(result->chunks[0].heading, "Travel plan");
    EXPECT_FALSE(result->truncated);

    const std::string blank = " \n\t\n  ";
    EXPECT_FALSE(PassageText::chunks(tree.file("blank.txt", blank), "txt", sizeOf(blank)));
    EXPECT_FALSE(PassageText::chunks(tree.file("x.json", "{}"), "json", 2));
}

TEST(PassageText, LongDocumentIsCutToFirstFortyAndLastTwenty) {
    TempTree tree;
    // 12,000 words give about 75 windows of 200 words advancing by 160.
    const std::string content = words(12'000);
    auto result = PassageText::chunks(tree.file("long.txt", content), "txt", sizeOf(content));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->truncated);
    ASSERT_EQ(result->chunks.size(), 60u);
    EXPECT_EQ(result->chunks.back().seq, 59);
    EXPECT_NE(result->chunks.back().text.find("word11999"), std::string::npos);
    EXPECT_EQ(result->chunks.front().start, 0);
}

} // namespace
} // namespace tarvello
