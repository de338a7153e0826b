/*
 * Runs DefaultExtractor on files written to a temporary tree: which names it refuses as secret,
 * and what text it returns for plain text, RTF, PDF and office documents. extract() derives the
 * extension and size from the path and hands both to text(); a check that needs a made-up size
 * calls text() directly. A refusal is std::nullopt, which the tests keep apart from an empty
 * string.
 */
#include "Indexing/DefaultExtractor.h"

#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

using testing::TempTree;

// Gives -1 when stat fails, so a missing file reaches the extractor with a negative size.
std::int64_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Lower-cased extension without its dot, or an empty string. The dot must lie beyond the first
// character of the last path component: "/t/.env" has its slash at 2 and its dot at 3, so it has
// none, while "/t/.env.local" gives "local". A path without a slash works too, because npos + 1
// wraps to 0.
std::string extensionOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot <= slash + 1) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<std::string> extract(const DefaultExtractor& extractor, const std::string& path) {
    return extractor.text(path, extensionOf(path), sizeOf(path));
}

TEST(DefaultExtractorTests, SecretFileTable) {
    struct Case {
        const char* name;
        // Given as written in the name, capitals included, so isSecretFile has to ignore case by
        // itself; extensionOf would have lowered "KEY" first.
        const char* ext;
        bool secret;
    } cases[] = {
        {"my.pem", "pem", true},
        {"server.KEY", "KEY", true},
        {"vault.kdbx", "kdbx", true},
        {"prod.tfstate", "tfstate", true},
        {"settings.env", "env", true},
        {".env", "", true},
        {".env.local", "local", true},
        {".pgpass", "", true},
        {".npmrc", "", true},
        {".git-credentials", "", true},
        {".netrc", "", true},
        {"id_rsa", "", true},
        {"id_ed25519.pub", "pub", true},
        {"ID_RSA.old", "old", true},
        {"passwords.txt", "txt", true},
        {"API_KEY.md", "md", true},
        {"my-secret-plan.txt", "txt", true},
        {"aws_credentials.ini", "ini", true},
        {"Access-Token.json", "json", true},
        {"privatekey.txt", "txt", true},
        {"secretary-notes.txt", "txt", false},
        {"secretary-password.txt", "txt", false}, // "secretar" wins over the words after it
        {"notes.txt", "txt", false},
        {"keynote-ideas.txt", "txt", false},
        {"environment.md", "md", false},
        {"pass.txt", "txt", false},
    };
    // The rows marked false guard against matching too eagerly: "keynote" holds "key" and
    // "environment" holds "env", yet neither is secret.
    for (const auto& c : cases)
        EXPECT_EQ(DefaultExtractor::isSecretFile(c.name, c.ext), c.secret) << c.name;
}

TEST(DefaultExtractorTests, SecretFilesAreNeverRead) {
    TempTree tree;
    DefaultExtractor extractor;
    // passwords.txt and API_KEY.md have extensions that are read as plain text, so only their
    // names can cause the refusal.
    for (const char* name :
         {"my.pem", ".env.local", "id_ed25519.pub", "passwords.txt", "API_KEY.md", "token.ENV"}) {
        auto path = tree.file(name, "hunter2 is the password");
        EXPECT_EQ(extractor.text(path, extensionOf(path), sizeOf(path)), std::nullopt) << name;
    }
    EXPECT_EQ(extract(extractor, tree.file("secretary-notes.txt", "meeting at ten")), "meeting at ten");
    EXPECT_EQ(extract(extractor, tree.file("secretary-password.txt", "read as usual")), "read as usual");
}

TEST(DefaultExtractorTests, TextExtensions) {
    const auto& set = DefaultExtractor::textExtensions();
    for (const char* ext :
         {"txt", "md", "swift", "py", "cpp", "json", "csv", "tsv", "tex", "bib", "gitignore", "readme"})
        EXPECT_TRUE(set.count(ext)) << ext;
    for (const char* ext : {"rtf", "pdf", "docx", "png", ""})
        EXPECT_FALSE(set.count(ext)) << ext;
}

TEST(DefaultExtractorTests, PlainText) {
    TempTree tree;
    // At most 10 bytes of text, from files of at most 100 bytes; the inputs below are chosen
    // around these two limits.
    DefaultExtractor extractor(10, 100);
    EXPECT_EQ(extract(extractor, tree.file("a.txt", "  short  ")), "  short  "); // not trimmed
    EXPECT_EQ(extract(extractor, tree.file("b.md", "0123456789abcdef")), "0123456789");
    EXPECT_EQ(extract(extractor, tree.file("upper.TXT", "mixed case")), "mixed case");
    EXPECT_EQ(extract(extractor, tree.file("empty.txt", "")), std::nullopt);
    // The explicit length keeps the zero byte, and what follows it, in the string; a zero within
    // the first ten bytes marks the file as binary.
    EXPECT_EQ(extract(extractor, tree.file("binary.txt", std::string("abc\0def", 7))), std::nullopt);
    // The zero is byte 11, past the ten that count, so the file still passes as text.
    EXPECT_EQ(extract(extractor, tree.file("late-zero.txt", std::string("0123456789\0", 11))), "0123456789");
    // The tenth byte falls inside "é": the text ends before it.
    EXPECT_EQ(extract(extractor, tree.file("cut.txt", "123456789\xC3\xA9xyz")), "123456789");
    EXPECT_EQ(extract(extractor, tree.file("latin1.txt", "caf\xE9 au lait")), std::nullopt);
    EXPECT_EQ(extract(extractor, tree.file("image.png", "looks like text")), std::nullopt);
    EXPECT_EQ(extract(extractor, tree.file("noext", "text without extension")), std::nullopt);
    EXPECT_EQ(extract(extractor, tree.path("missing.txt")), std::nullopt);
    // The size is given as 0 because stat often reports 4096 for a folder, which the limit of 100
    // would refuse before its type mattered.
    EXPECT_EQ(extractor.text(tree.folder("folder.txt"), "txt", 0), std::nullopt);
    // A pipe named like a document is not waited on.
    ASSERT_EQ(::mkfifo(tree.path("pipe.txt").c_str(), 0600), 0);
    EXPECT_EQ(extractor.text(tree.path("pipe.txt"), "txt", 0), std::nullopt);
    // Creation is asserted because a missing file gives std::nullopt too, and the next check would
    // then pass without testing a pipe.
    ASSERT_EQ(::mkfifo(tree.path("pipe.rtf").c_str(), 0600), 0);
    EXPECT_EQ(extractor.text(tree.path("pipe.rtf"), "rtf", 0), std::nullopt);
    ASSERT_EQ(::mkfifo(tree.path("pipe.docx").c_str(), 0600), 0);
    EXPECT_EQ(extractor.text(tree.path("pipe.docx"), "docx", 0), std::nullopt);

    // The file limit is inclusive: 100 bytes are accepted and cut to 10, while 101 are refused
    // outright.
    auto exact = tree.file("limit.txt", std::string(100, 'a'));
    EXPECT_EQ(extract(extractor, exact), std::string(10, 'a'));
    auto over = tree.file("over.txt", std::string(101, 'a'));
    EXPECT_EQ(extract(extractor, over), std::nullopt);
}

TEST(DefaultExtractorTests, Rtf) {
    TempTree tree;
    DefaultExtractor extractor(12, 1000);
    EXPECT_EQ(extract(extractor, tree.file("a.rtf", R"({\rtf1\ansi \par\par caf\'e9 \u8364?})")),
              "\n\ncafé €");
    EXPECT_EQ(extract(extractor, tree.file("b.rtf", R"({\rtf1 A very long line of text})")), "A very long ");
    // A valid RTF file without text gives an empty string, whereas an empty text file gives
    // std::nullopt.
    EXPECT_EQ(extract(extractor, tree.file("empty.rtf", R"({\rtf1})")), "");
    EXPECT_EQ(extract(extractor, tree.file("fake.rtf", "just text")), std::nullopt);
    // 7 + 1000 + 1 = 1008 bytes, above the limit of 1000.
    auto big = tree.file("big.rtf", "{\\rtf1 " + std::string(1000, 'x') + "}");
    EXPECT_EQ(extract(extractor, big), std::nullopt);
    EXPECT_EQ(extractor.text(big, "rtf", 900), std::nullopt); // grew since the walk: still refused
}

TEST(DefaultExtractorTests, Pdf) {
    TempTree tree;
    DefaultExtractor extractor;
    auto pdf = tree.file("four.pdf", testing::makePdf({"Page one text", "Page two text\nsecond line",
                                                       "Page three", "Page four is never read"}));
    auto text = extract(extractor, pdf);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Page one text"), std::string::npos) << *text;
    EXPECT_NE(text->find("second line"), std::string::npos) << *text;
    EXPECT_NE(text->find("Page three"), std::string::npos) << *text;
    EXPECT_EQ(text->find("four"), std::string::npos) << *text;
    EXPECT_EQ(text->front(), 'P');
    EXPECT_EQ(text->back(), 'e');

    EXPECT_EQ(extract(DefaultExtractor(9, 100), pdf), "Page one"); // cut, then trimmed
    // The size passed in is checked for PDFs: the same small file is accepted at 50,000,000 and
    // refused at 60,000,001.
    EXPECT_EQ(extractor.text(pdf, "pdf", 50'000'000).has_value(), true);
    EXPECT_EQ(extractor.text(pdf, "pdf", 60'000'001), std::nullopt);

    auto accents = tree.file("accents.pdf", testing::makePdf({"Caf\xC3\xA9 cr\xC3\xA8me"}));
    EXPECT_EQ(extract(extractor, accents), "Caf\xC3\xA9 cr\xC3\xA8me");

    // Three blank pages use up the pages that are read, so the text on the fourth does not help
    // and the result is std::nullopt, not an empty string.
    auto blank = tree.file("blank.pdf", testing::makePdf({"", "", "", "Text on page four"}));
    EXPECT_EQ(extract(extractor, blank), std::nullopt);

    std::string whole = testing::makePdf({"Some text"});
    auto truncated = tree.file("truncated.pdf", whole.substr(0, whole.size() / 3));
    EXPECT_EQ(extract(extractor, truncated), std::nullopt);
    EXPECT_EQ(extract(extractor, tree.file("fake.pdf", "not a pdf")), std::nullopt);

    // A pipe carrying a PDF's name is refused at once, not waited on for a writer.
    const std::string fifo = tree.path("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(extractor.text(fifo, "pdf", 0), std::nullopt);
}

TEST(DefaultExtractorTests, OfficeFilesIgnoreTheTextSizeLimit) {
    TempTree tree;
    DefaultExtractor extractor(6000, 10); // maxFileSize only binds RTF and plain text
    auto docx = tree.file("a.docx", testing::makeDocx({"Office text"}));
    EXPECT_EQ(extract(extractor, docx), "Office text");
    EXPECT_EQ(extractor.text(docx, "docx", 70'000'000), "Office text");
    EXPECT_EQ(extractor.text(docx, "docx", 80'000'001), std::nullopt);
    EXPECT_EQ(extract(DefaultExtractor(6, 10), docx), "Office");
    auto odp = tree.file("b.odp", testing::makeOpenDocument("<text:p>Slides</text:p>"));
    EXPECT_EQ(extract(extractor, odp), "Slides");
    // Old Word files are checked only where antiword is installed at this path; elsewhere the
    // block is skipped and the test still passes.
    if (::access("/usr/bin/antiword", X_OK) == 0) {
        auto doc = tree.file("c.doc", testing::makeDoc("Legacy Word text\r"));
        EXPECT_EQ(extract(extractor, doc), "Legacy Word text");
    }
}

} // namespace
} // namespace tarvello
