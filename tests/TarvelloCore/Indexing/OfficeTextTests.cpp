/*
 * Tests how text is taken from office documents, from stripping tags to reading whole files.
 * Zip-based formats are built by the fixtures, read part by part and turned into plain text, while
 * legacy Word files go through a converter program. Where a test must see a tool's arguments or
 * choose its output, a shell script in a temporary folder takes the tool's place through
 * OfficeText::Tools. A result of std::nullopt means that no text could be had, which the tests
 * keep apart from a wrong text. The last two tests start programs directly to pin the byte limit
 * and the timeout.
 */
#include "Indexing/OfficeText.h"

#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/WaitingPipeWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

using testing::TempTree;

// An executable shell script standing in for a system tool.
std::string script(const TempTree& tree, const std::string& name, const std::string& body) {
    // The "#!" line and the mode set below are both needed for the file to be started by its path.
    // The body goes in as it is, so callers must quote any paths inside it themselves.
    auto path = tree.file(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Gives the size a caller would have measured beforehand, or -1 if the path cannot be looked up.
std::int64_t sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Fills in the usual limits and the real size of the file, so that a test names only what it
// varies.
std::optional<std::string> officeText(const std::string& path, const std::string& ext,
                                      std::int64_t maxChars = 6000,
                                      const OfficeText::Tools& tools = OfficeText::Tools()) {
    return OfficeText::text(path, ext, maxChars, 80'000'000, sizeOf(path), tools);
}

// Ends of paragraphs, headings and rows and explicit breaks start a new line, and tabs become
// spaces. The start of a paragraph does not break a line, which is why "b" and "c" join in the
// case of the breaks; so do the cells of a row. Entities are decoded in a single pass: "&amp;lt;"
// becomes "&lt;" and is not decoded again.
TEST(OfficeTextTests, PlainTextOfXmlParts) {
    struct Case {
        const char* what;
        const char* xml;
        const char* text;
    } cases[] = {
        {"escaped entity stays escaped once", "<w:p><w:t>A&amp;lt;B</w:t></w:p>", "A&lt;B"},
        {"all five entities", "<w:t>&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;</w:t>", "<a> \"b\" 'c' &"},
        {"tab between runs", "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>b</w:t></w:r></w:p>",
         "a b"},
        {"runs of spaces collapse", "<w:t>one    two \t three   </w:t>", "one two three"},
        {"paragraph ends start lines", "<w:p><w:t>one</w:t></w:p><w:p><w:t>two</w:t></w:p>x", "one\ntwo\nx"},
        {"breaks", "<w:t>a</w:t><w:br/><w:t>b</w:t><text:p>c<text:line-break/>d</text:p>", "a\nbc\nd"},
        {"spreadsheet rows", "<table:table-row><c>1</c><c>2</c></table:table-row><table:table-row><c>3</c>",
         "12\n3"},
        {"open document tab and heading", "<text:h>Title</text:h><text:p>a<text:tab/>b</text:p>",
         "Title\na b"},
        {"empty lines dropped", "<w:p></w:p><w:p>  </w:p><w:p>x</w:p>\r\n\r\n", "x"},
        {"unicode line separators split",
         "a\xE2\x80\xA8"
         "b\xC2\x85"
         "c\fd\ve\rf",
         "a\nb\nc\nd\ne\nf"},
        {"tag across lines", "<w:t\nxml:space=\"preserve\">x</w:t>", "x"},
        {"brackets match as the pattern does", "a < b <> c", "a c"},
        {"empty brackets are text", "a <> b", "a <> b"},
        {"unclosed tag stays", "x <w:t never closed", "x <w:t never closed"},
        {"rows of shared strings", "<si><t>first</t></si><si><t>second</t></si>", "first\nsecond"},
    };
    // A tag runs from "<" to the next ">" with at least one character between them. In "a < b <>
    // c" the piece "< b <>" is therefore removed as one tag and the spaces around it collapse,
    // giving "a c". In "a <> b" nothing stands between the brackets, so they remain.
    for (const auto& c : cases)
        EXPECT_EQ(OfficeText::plainText(c.xml), c.text) << c.what;
}

// Output kept up to a byte limit may end inside a character. Such a rest at the end is dropped,
// but broken bytes elsewhere make the whole text unusable.
TEST(OfficeTextTests, DecodeToleratesACutCharacter) {
    EXPECT_EQ(OfficeText::decode("abc"), "abc");
    EXPECT_EQ(OfficeText::decode(""), "");
    EXPECT_EQ(OfficeText::decode("a\xE2\x82"), "a");     // € cut after two bytes
    EXPECT_EQ(OfficeText::decode("a\xF0\x9F\x98"), "a"); // emoji cut after three bytes
    EXPECT_EQ(OfficeText::decode("\xE2\x82"), std::nullopt);
    // The literal is split because the hex escape would otherwise swallow "abcd" as further
    // digits. Even without its last three bytes the text would still begin with the invalid \xFF.
    EXPECT_EQ(OfficeText::decode("\xFF"
                                 "abcd"),
              std::nullopt);                             // broken in the middle
    EXPECT_EQ(OfficeText::decode("\xE2"), std::nullopt); // nothing may remain
}

// The extension alone decides which parts are read, in upper or lower case. Presentations are
// limited to the first twelve slides, and formats that are not read as zip archives give an empty
// list.
TEST(OfficeTextTests, PartsOfEachFormat) {
    EXPECT_EQ(OfficeText::parts("docx"), std::vector<std::string>{"word/document.xml"});
    EXPECT_EQ(OfficeText::parts("XLSX"), std::vector<std::string>{"xl/sharedStrings.xml"});
    auto slides = OfficeText::parts("pptx");
    ASSERT_EQ(slides.size(), 12u);
    EXPECT_EQ(slides.front(), "ppt/slides/slide1.xml");
    EXPECT_EQ(slides.back(), "ppt/slides/slide12.xml");
    for (const char* open : {"odt", "ods", "odp"})
        EXPECT_EQ(OfficeText::parts(open), std::vector<std::string>{"content.xml"});
    EXPECT_TRUE(OfficeText::parts("doc").empty());
    EXPECT_TRUE(OfficeText::parts("pdf").empty());
}

TEST(OfficeTextTests, OfficeOpenXmlDocuments) {
    TempTree tree;
    auto docx = tree.file("a.docx", testing::makeDocx({"First paragraph", "Second &amp; last"}));
    EXPECT_EQ(officeText(docx, "docx"), "First paragraph\nSecond & last");
    EXPECT_EQ(officeText(docx, "DOCX"), "First paragraph\nSecond & last");

    auto xlsx = tree.file("b.xlsx", testing::makeXlsx({"Name", "Total", "Zürich"}));
    EXPECT_EQ(officeText(xlsx, "xlsx"), "Name\nTotal\nZürich"); // the shared strings, not the numbers

    // Thirty slides are more than the twelve that are read, so "Slide 12" must be there and "Slide
    // 13" must not. The first 16 characters are two lines of eight, each counted with its line
    // break.
    std::vector<std::string> thirty;
    for (int i = 1; i <= 30; ++i)
        thirty.push_back("Slide " + std::to_string(i));
    auto pptx = tree.file("c.pptx", testing::makePptx(thirty));
    auto text = officeText(pptx, "pptx");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(0, 16), "Slide 1\nSlide 2\n");
    EXPECT_NE(text->find("Slide 12"), std::string::npos);
    EXPECT_EQ(text->find("Slide 13"), std::string::npos);

    // Reading ends at the first slide that is missing: "Four" comes after the gap and is not
    // reached. With the gap in first place there is no text at all, although two slides follow.
    auto gap = tree.file("gap.pptx", testing::makePptx({"One", "Two", "-", "Four"}));
    EXPECT_EQ(officeText(gap, "pptx"), "One\nTwo");
    auto noFirst = tree.file("nofirst.pptx", testing::makePptx({"-", "Two", "Three"}));
    EXPECT_EQ(officeText(noFirst, "pptx"), std::nullopt);
}

TEST(OfficeTextTests, OpenDocuments) {
    TempTree tree;
    auto odt =
        tree.file("a.odt", testing::makeOpenDocument(
                               "<office:text><text:h>Heading</text:h><text:p>Body<text:tab/>text</text:p>"
                               "</office:text>"));
    EXPECT_EQ(officeText(odt, "odt"), "Heading\nBody text");
    // The end of the paragraph and the end of the row both break the line after "a1"; the empty
    // line between them is dropped, so a single break remains.
    auto ods =
        tree.file("a.ods", testing::makeOpenDocument(
                               "<table:table><table:table-row><table:table-cell><text:p>a1</text:p>"
                               "</table:table-cell></table:table-row><table:table-row><table:table-cell>"
                               "<text:p>a2</text:p></table:table-cell></table:table-row></table:table>"));
    EXPECT_EQ(officeText(ods, "ods"), "a1\na2");
    auto odp =
        tree.file("a.odp", testing::makeOpenDocument("<draw:page><text:p>Slide text</text:p></draw:page>"));
    EXPECT_EQ(officeText(odp, "odp"), "Slide text");
}

TEST(OfficeTextTests, Limits) {
    TempTree tree;
    std::vector<std::string> paragraphs(2000, "wörd wörd wörd");
    auto docx = tree.file("long.docx", testing::makeDocx(paragraphs));
    auto text = officeText(docx, "docx", 100);
    ASSERT_TRUE(text.has_value());
    // A paragraph with its line break has 15 characters, three of them "ö". Six paragraphs make 90
    // characters with 18 "ö", and the next ten, "wörd wörd ", add two more. That gives 120 bytes,
    // the last one a space that is kept.
    EXPECT_EQ(text->size(), 100u + 20u); // 100 characters, 20 of them two bytes long
    EXPECT_EQ(OfficeText::text(docx, "docx", 100, 1000, sizeOf(docx)), std::nullopt); // over the size limit
    EXPECT_TRUE(
        OfficeText::text(docx, "docx", 100, 80'000'000, 70'000'000).has_value()); // size as found by the walk
    // The extension picks the format; the content is not used to correct a wrong one.
    EXPECT_EQ(officeText(docx, "pdf"), std::nullopt);

    // Entries are read up to 3,000,000 bytes each.
    std::string huge = "<w:p><w:t>" + std::string(3'500'000, 'x') + "</w:t></w:p><w:p><w:t>tail</w:t></w:p>";
    auto big = tree.file("big.docx", testing::makeZip({{"word/document.xml", huge, true}}));
    // The character limit is set to 4,000,000, above the length of the text, so only the limit on
    // the entry can cut it. "tail" lies behind 3,500,000 bytes of "x" and so falls outside.
    auto bigText = OfficeText::text(big, "docx", 4'000'000, 80'000'000, sizeOf(big));
    ASSERT_TRUE(bigText.has_value());
    EXPECT_EQ(bigText->find("tail"), std::string::npos);

    // A zip over 80,000,000 bytes is refused by the zip reader even when the walk saw it smaller.
    auto sparse = tree.path("sparse.docx");
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing any data, which makes the file one byte too large at almost
    // no cost. The 70,000,000 passed below gets past the first size check, so the refusal has to
    // come from the reader.
    ASSERT_EQ(::ftruncate(fd, 80'000'001), 0);
    ::close(fd);
    EXPECT_EQ(OfficeText::text(sparse, "docx", 100, 80'000'000, 70'000'000), std::nullopt);
}

TEST(OfficeTextTests, DamagedArchiveStartsNoTool) {
    TempTree tree;
    auto marker = tree.path("unzip-ran");
    OfficeText::Tools tools;
    tools.unzip = script(tree, "fake-unzip", "touch '" + marker + "'");
    // Begins like a zip archive but lacks the record at its end. The unzip tool is no second try
    // for such a file.
    auto damaged =
        tree.file("damaged.docx", "PK\x03\x04 this archive has no end of central directory record");
    EXPECT_EQ(officeText(damaged, "docx", 6000, tools), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(OfficeTextTests, Zip64ArchivesAreReadThroughTheUnzipTool) {
    TempTree tree;
    auto log = tree.path("unzip-args");
    OfficeText::Tools tools;
    // The tool is handed the file that was opened, as its standard input, never the path.
    tools.unzip = script(tree, "fake-unzip",
                         "printf '%s\\n' \"$@\" >> '" + log +
                             "'\n"
                             "[ \"$LC_ALL\" = C ] && printf '<w:p>From the tool</w:p><w:p>%s</w:p><w:p>%s</w:p>' "
                             "\"$3\" \"$(head -c 2 \"$2\")\"");
    auto layout = testing::makeZipLayout({{"word/document.xml", "<w:p>ignored</w:p>", true}});
    // This field of the end record holds the total number of entries, and 0xFFFF sends a reader to
    // the zip64 records. The entry itself says "ignored", so text from the tool cannot be mistaken
    // for text read directly.
    testing::patchU16(layout.bytes, layout.endRecordOffset + 10, 0xFFFF); // says: zip64
    auto docx = tree.file("big.docx", layout.bytes);
    // The script answers with a fixed text, its third argument and the first two bytes of its
    // standard input, each as a paragraph. "PK" shows that the archive arrived there. It prints
    // this only if LC_ALL is C, so the locale is checked as well.
    EXPECT_EQ(officeText(docx, "docx", 6000, tools), "From the tool\nword/document.xml\nPK");
    // The script appends to the log, so a second start would show up as extra lines.
    EXPECT_EQ(testing::readWholeFile(log), "-p\n/dev/stdin\nword/document.xml\n");

    // The real tool, forced, reads a part of an ordinary archive.
    auto plain = tree.file("plain.docx", testing::makeDocx({"Read by unzip"}));
    OfficeText::PartReader forced(plain, true);
    EXPECT_TRUE(forced.usesUnzip());
    EXPECT_FALSE(forced.hasArchive());
    auto part = forced.part("word/document.xml");
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(OfficeText::plainText(*part), "Read by unzip");
    EXPECT_EQ(forced.part("missing.xml"), std::nullopt);

    OfficeText::PartReader normal(plain, false);
    EXPECT_TRUE(normal.hasArchive());
    EXPECT_FALSE(normal.usesUnzip());
    // Without any zip structure there is neither an archive nor a reason to use the tool, and
    // asking for a part gives nothing.
    OfficeText::PartReader notZip(tree.file("x.docx", "not a zip at all, long enough to be searched"), false);
    EXPECT_FALSE(notZip.hasArchive());
    EXPECT_FALSE(notZip.usesUnzip());
    EXPECT_EQ(notZip.part("word/document.xml"), std::nullopt);
}

TEST(OfficeTextTests, LegacyWordThroughTheConverter) {
    TempTree tree;
    auto doc = tree.file("old.doc", "not really a Word file");
    auto log = tree.path("converter-args");
    OfficeText::Tools tools;
    // Writes far more than 4 × maxChars bytes of two-byte characters, after white space.
    tools.docConverter =
        script(tree, "fake-antiword",
               "printf '%s\\n' \"$@\" > '" + log +
                   "'\n"
                   "printf '\\n  '; i=0; while [ $i -lt 500 ]; do printf 'éééééééééé'; i=$((i+1)); done");
    // With 7 characters wanted, 4 × 7 = 28 bytes are kept: 3 of white space, then twelve whole "é"
    // and half of another. The half is dropped, the white space trimmed and the rest cut to seven.
    // With 3 wanted, the 12 bytes hold four whole "é" and a half, which is still enough.
    auto text = officeText(doc, "doc", 7, tools);
    EXPECT_EQ(text, "ééééééé");
    // The script overwrites this log each time, so it shows the latest run. The document's path is
    // not among the arguments.
    EXPECT_EQ(testing::readWholeFile(log), "-m\nUTF-8.txt\n-w\n0\n/dev/stdin\n"); // the file opened
    // The byte limit (4 × 3 = 12) falls inside a character: still three whole characters after trimming.
    EXPECT_EQ(officeText(doc, "doc", 3, tools), "ééé");
    // Echoes its input, so the result shows that the document's bytes really arrive there.
    tools.docConverter = script(tree, "reads-input", "cat /dev/stdin");
    EXPECT_EQ(officeText(doc, "doc", 100, tools), "not really a Word file");

    // Silence, mere white space, bytes that are not UTF-8 and a missing program all end the same
    // way: no text, and not an empty string.
    tools.docConverter = script(tree, "silent", "exit 1");
    EXPECT_EQ(officeText(doc, "doc", 100, tools), std::nullopt);
    tools.docConverter = script(tree, "blank", "printf '  \\n\\n '");
    EXPECT_EQ(officeText(doc, "doc", 100, tools), std::nullopt);
    // Octal 351 is the byte 0xE9, "é" in Latin-1. It stands in the middle of the output, so the
    // tolerance for a character cut at the end does not help it.
    tools.docConverter = script(tree, "latin1", "printf 'caf\\351 au lait'");
    EXPECT_EQ(officeText(doc, "doc", 100, tools), std::nullopt); // not UTF-8
    tools.docConverter = tree.path("missing-tool");
    EXPECT_EQ(officeText(doc, "doc", 100, tools), std::nullopt);

    // A pipe named like a Word file is never handed to the converter, which would wait on it.
    const std::string fifo = tree.path("x.doc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tools.docConverter = script(tree, "answers-anything", "printf 'converted'");
    // Run first on an ordinary file to show that this script answers whatever it is given. The
    // refusal in the next line can then only come from the pipe.
    EXPECT_EQ(officeText(tree.file("real.doc", "x"), "doc", 100, tools), "converted");
    EXPECT_EQ(officeText(fifo, "doc", 100, tools), std::nullopt);
}

TEST(OfficeTextTests, LegacyWordThroughAntiword) {
    if (::access("/usr/bin/antiword", X_OK) != 0) GTEST_SKIP() << "antiword is not installed";
    TempTree tree;
    // The paragraphs are separated by "\r" in the document and by "\n" in the text, and the last
    // one leaves no line break behind.
    auto doc =
        tree.file("old.doc", testing::makeDoc("Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e.\rSecond paragraph.\r"));
    // In the C locale the converter would write Latin-1; it is told to write UTF-8.
    EXPECT_EQ(officeText(doc, "doc"), "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e.\nSecond paragraph.");
    // Four characters, not four bytes: "Café" takes five in UTF-8. The extension in capitals
    // reaches the converter too.
    EXPECT_EQ(officeText(doc, "DOC", 4), "Caf\u00e9");
    EXPECT_EQ(officeText(tree.file("fake.doc", "plain text, not Word"), "doc"), std::nullopt);
}

// A document exchanged for a pipe once it has been looked at, before its tool starts (the
// program waiting to write into the pipe keeps waiting): each tool reads the file that was
// looked at, never what the path names by the time it runs.
TEST(OfficeTextTests, ToolsReadTheFileThatWasLookedAt) {
    TempTree tree;
    struct Case {
        const char* what;
        // The program the case depends on; its presence is checked before the case runs.
        const char* tool;
        std::string name;
        std::string bytes;
        std::function<std::optional<std::string>(const std::string& path, const OfficeText::Tools&)> read;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a legacy Word file through the converter", "/usr/bin/antiword", "letter.doc",
         testing::makeDoc("Checked words.\r"),
         [](const std::string& path, const OfficeText::Tools& tools) {
             return OfficeText::text(path, "doc", 100, 80'000'000, sizeOf(path), tools);
         },
         "Checked words."},
        {"an archive part through the unzip tool", "/usr/bin/unzip", "sheet.docx",
         testing::makeDocx({"Checked part"}),
         [](const std::string& path, const OfficeText::Tools& tools) -> std::optional<std::string> {
             // True forces the unzip tool, since an ordinary archive like this one would otherwise
             // be read without starting any program.
             const OfficeText::PartReader reader(path, true, tools);
             auto part = reader.part("word/document.xml");
             if (!part) return std::nullopt;
             return OfficeText::plainText(*part);
         },
         "Checked part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A missing tool counts as a failure here and not as a skipped test, and the loop goes on
        // so that the other case still runs.
        if (::access(c.tool, X_OK) != 0) {
            ADD_FAILURE() << c.tool << " is not installed";
            continue;
        }
        const std::string path = tree.file(c.name, c.bytes);
        // Left empty at first because the pipe can only be created once the document has given up
        // its name.
        std::optional<testing::WaitingPipeWriter> writer;
        int swaps = 0;
        OfficeText::Tools tools;
        // Called after the document has been opened and before the tool starts. Renaming keeps the
        // file alive under another name, and a descriptor already open still refers to it, while
        // the pipe takes over the old path.
        tools.beforeTool = [&](const std::string& at) {
            ++swaps;
            // A failed ASSERT leaves only this lambda, not the test. If the rename fails, no
            // writer is created, and the check of writer after the read notices it.
            ASSERT_EQ(std::rename(at.c_str(), (at + ".moved").c_str()), 0);
            writer.emplace(at);
            ASSERT_TRUE(writer->started());
        };
        EXPECT_EQ(c.read(path, tools), c.text);
        // Exactly one swap: with none, the tool would not have been put to the test at all.
        EXPECT_EQ(swaps, 1);
        ASSERT_TRUE(writer.has_value());
        EXPECT_TRUE(writer->stillWaiting()) << "the tool opened the pipe that now carries the name";
    }
}

TEST(OfficeTextTests, RunKeepsTheFirstBytesAndStopsTheTool) {
    TempTree tree;
    // Never ends by itself, so getting a result before the 30 seconds are up depends on the tool
    // being stopped once its 100,000 bytes are in.
    auto endless = script(tree, "endless", "while :; do printf 'abcdefghij'; done");
    auto out = OfficeText::run(endless, {}, 100'000, 30);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 100'000u);
    EXPECT_EQ(out->substr(0, 10), "abcdefghij");

    // Error output is not part of the result, and a run that prints nothing counts as no result.
    // That also holds for "cat", which finds nothing to read when no input is passed, and for a
    // program that does not exist.
    EXPECT_EQ(OfficeText::run(script(tree, "quiet", "echo only errors >&2"), {}, 100, 30), std::nullopt);
    EXPECT_EQ(OfficeText::run(script(tree, "reads-input", "cat"), {}, 100, 30), std::nullopt);
    EXPECT_EQ(OfficeText::run(tree.path("nothing-here"), {}, 100, 30), std::nullopt);
    auto env = OfficeText::run("/usr/bin/env", {}, 1'000'000, 30);
    ASSERT_TRUE(env.has_value());
    // The line breaks on both sides make this match the whole line and not a longer value such as
    // "C.UTF-8".
    EXPECT_NE(env->find("\nLC_ALL=C\n"), std::string::npos);
}

TEST(OfficeTextTests, KillTimerEndsAToolThatHangs) {
    TempTree tree;
    // Writes a little, then hangs with its output open; the timer's signal ends it.
    auto hanging = script(tree, "hangs", "printf 'partial output'; exec sleep 60");
    // The script uses exec so that sleep takes the place of the shell; as a child it could outlive
    // the shell and keep the output open. The limit of 0.2 seconds ends it long before the 60 are
    // over, and what was written until then is kept.
    EXPECT_EQ(OfficeText::run(hanging, {}, 1000, 0.2), "partial output");
}

} // namespace
} // namespace tarvello
