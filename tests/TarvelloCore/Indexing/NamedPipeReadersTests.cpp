// Every reader of a file met on disk looks at what the path names before it opens anything:
// a named pipe is never opened, so a program waiting to write into its own pipe keeps waiting.

#include "Indexing/DefaultExtractor.h"
#include "Indexing/OfficeText.h"
#include "Indexing/PdfText.h"
#include "Indexing/ZipArchive.h"
#include "Passages/PassageText.h"
#include "Platform/Linux/DesktopApplications.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Support/FileIO.h"
#include "Support/RegularFileStream.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/WaitingPipeWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvello::testing {
namespace {

// Opening a pipe for writing blocks until somebody opens it for reading. A writer that is still
// blocked after a reader has run is therefore the sign that the reader kept away.
TEST(NamedPipeReadersTest, NoReaderOpensANamedPipe) {
    TempTree tree;
    struct Reader {
        const char* what;
        const char* name; // of the pipe
        // Gets the full path of the pipe. The type is std::function so that lambdas with and
        // without a capture fit into one table.
        std::function<void(const std::string& path)> read;
    };
    // The names carry endings that suit the readers, so that a refusal is not down to an unknown
    // kind of file. The office readers are also told a size of 10 against a limit of 1000, which
    // rules out the size limit as the reason.
    const std::vector<Reader> readers = {
        {"the start of a regular file", "start.txt",
         [](const std::string& path) { EXPECT_FALSE(fileio::readRegularFileStart(path, 100)); }},
        {"whether a tool may read it", "tool.doc",
         [](const std::string& path) { EXPECT_FALSE(fileio::isReadableRegularFile(path)); }},
        {"the descriptor of a regular file", "opened.txt",
         [](const std::string& path) {
             const int fd = fileio::openRegularFile(path);
             EXPECT_EQ(fd, -1);
             // Closes a descriptor that should not have been handed out, so that a failure here
             // does not carry an open pipe into the next cases.
             if (fd >= 0) ::close(fd);
         }},
        {"a stream of a regular file", "stream.json",
         [](const std::string& path) { EXPECT_FALSE(RegularFileStream(path, 100).good()); }},
        {"a zip archive", "archive.zip",
         [](const std::string& path) {
             EXPECT_FALSE(std::holds_alternative<ZipArchive>(ZipArchive::open(path)));
         }},
        {"the text of a file", "text.txt",
         [](const std::string& path) { EXPECT_FALSE(DefaultExtractor().text(path, "txt", 10)); }},
        {"the text of a PDF", "paper.pdf",
         [](const std::string& path) { EXPECT_FALSE(PdfText::text(path, 100)); }},
        {"the text of a legacy Word document", "letter.doc",
         [](const std::string& path) { EXPECT_FALSE(OfficeText::text(path, "doc", 100, 1000, 10)); }},
        {"the text of an office document", "sheet.docx",
         [](const std::string& path) { EXPECT_FALSE(OfficeText::text(path, "docx", 100, 1000, 10)); }},
        {"the passages of a document", "notes.md",
         [](const std::string& path) { EXPECT_FALSE(PassageText::chunks(path, "md", 10)); }},
        {"a desktop file", "zfifo.desktop",
         [](const std::string& path) {
             EXPECT_FALSE(DesktopEntry::read(path));
             EXPECT_FALSE(DesktopEntry::isApplicationEntry(path));
         }},
        {"the applications of a folder", "apps/zfifo.desktop",
         [&tree](const std::string&) {
             // Works on the folder and not on the path it is given. The only entry there is the
             // pipe, so a match for "zfifo" would mean that it had been read.
             DesktopApplications applications({tree.path("apps")}, "");
             EXPECT_FALSE(applications.match(std::string("zfifo"), "zfifo", "zfifo"));
         }},
    };
    // Must exist before the loop, since the last pipe is created inside it.
    tree.folder("apps");
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        // A new pipe and a new waiting writer for each reader, so that one reader cannot spoil the
        // result of the next.
        WaitingPipeWriter writer(tree.path(reader.name));
        ASSERT_TRUE(writer.started());
        reader.read(writer.path());
        EXPECT_TRUE(writer.stillWaiting()) << "the pipe was opened";
    }
}

} // namespace
} // namespace tarvello::testing
