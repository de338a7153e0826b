#include "Engine/ScanExtractors.h"

#include "Indexing/DefaultExtractor.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderProcess.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/ProcessProbe.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace tarvello {
namespace {

// Answers every file with its extension; PDFs take their time when told to.
class SlowExtractor : public ContentExtractor {
  public:
    explicit SlowExtractor(std::chrono::milliseconds pdfDelay) : pdfDelay_(pdfDelay) {}
    std::optional<std::string> text(const std::string&, const std::string& ext, std::int64_t) const override {
        ++calls;
        if (ext == "pdf") std::this_thread::sleep_for(pdfDelay_);
        return "text of " + ext;
    }
    mutable std::atomic<int> calls{0};

  private:
    std::chrono::milliseconds pdfDelay_;
};

TEST(GuardedExtractor, DocumentsThatHangArePoisonedAndNeverReadAgain) {
    testing::TempFolder folder;
    ExtractionGuard guard(folder.path());
    auto inner = std::make_shared<SlowExtractor>(std::chrono::milliseconds(2000));
    GuardedExtractor extractor(inner, guard, 0.05);

    EXPECT_EQ(extractor.text("/docs/slow.pdf", "pdf", 10), std::nullopt);
    EXPECT_TRUE(guard.isPoisoned("/docs/slow.pdf"));
    EXPECT_EQ(extractor.text("/docs/slow.pdf", "pdf", 10), std::nullopt);
    EXPECT_EQ(inner->calls, 1) << "a poisoned document is not tried again";

    EXPECT_EQ(extractor.text("/docs/notes.txt", "txt", 10), "text of txt") << "plain text is read directly";
    EXPECT_FALSE(guard.isPoisoned("/docs/notes.txt"));
}

// The standard extractor under the guard, reading in the helper program at `helper`.
GuardedExtractor readingInHelper(ExtractionGuard& guard, double limit,
                                 const std::string& helper = TARVELLO_READER) {
    GuardedExtractor::Options options;
    options.reader = std::make_shared<ReaderProcess>(helper);
    return GuardedExtractor(std::make_shared<DefaultExtractor>(), guard, limit, options);
}

// PDFs are read in the helper process: one that keeps its reader busy, or a pipe that
// carries a PDF's name, leaves no thread busy or blocked once the limit has passed.
TEST(GuardedExtractor, PdfBombsAndFifosLeaveNothingBusyOrBlockedAfterTheirLimit) {
    testing::TempTree tree;
    ExtractionGuard guard(tree.path("data"));
    GuardedExtractor extractor = readingInHelper(guard, 1.0);
    const int threadsBefore = testing::threadCount();

    std::vector<std::string> bombs;
    std::vector<std::future<std::optional<std::string>>> readings;
    for (int i = 0; i < 4; ++i) {
        bombs.push_back(tree.file("bomb-" + std::to_string(i) + ".pdf", testing::makePdfBomb()));
        readings.push_back(std::async(std::launch::async, [&extractor, path = bombs.back()] {
            return extractor.text(path, "pdf", 3000);
        }));
    }
    const std::string fifo = tree.path("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(extractor.text(fifo, "pdf", 0), std::nullopt);
    for (auto& reading : readings)
        EXPECT_EQ(reading.get(), std::nullopt);
    readings.clear();

    EXPECT_TRUE(testing::soon([&] { return testing::threadCount() <= threadsBefore; }))
        << testing::threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(testing::childProcesses().empty());
    for (const std::string& bomb : bombs)
        EXPECT_TRUE(guard.isPoisoned(bomb)) << bomb;
    EXPECT_FALSE(guard.isPoisoned(fifo)) << "a pipe is refused, not blamed";

    // An ordinary PDF reads as before.
    const std::string paper = tree.file("paper.pdf", testing::makePdf({"Quarterly report"}));
    EXPECT_EQ(extractor.text(paper, "pdf", 1000), "Quarterly report");

    // The limit counts from the moment the helper runs, not from its start on a busy
    // machine: a helper that takes longer to start than the limit still reads the PDF.
    const std::string slowStart =
        tree.file("slow-start", std::string("#!/bin/sh\nsleep 1.5\nexec '") + TARVELLO_READER + "' \"$@\"\n");
    std::filesystem::permissions(slowStart, std::filesystem::perms::owner_all);
    GuardedExtractor slowExtractor = readingInHelper(guard, 1.0, slowStart);
    const std::string report = tree.file("report.pdf", testing::makePdf({"Annual report"}));
    EXPECT_EQ(slowExtractor.text(report, "pdf", 1000), "Annual report");
    EXPECT_FALSE(guard.isPoisoned(report));
}

TEST(GuardedExtractor, AStoppedScanGivesUpItsReadingWithoutBlame) {
    testing::TempTree tree;
    ExtractionGuard guard(tree.path("data"));
    std::atomic<bool> stop{false};
    GuardedExtractor::Options options;
    options.reader = std::make_shared<ReaderProcess>(TARVELLO_READER);
    options.stopRequested = [&] { return stop.load(); };
    GuardedExtractor extractor(std::make_shared<DefaultExtractor>(), guard, 60, options);
    const std::string bomb = tree.file("bomb.pdf", testing::makePdfBomb());

    auto reading = std::async(std::launch::async, [&] { return extractor.text(bomb, "pdf", 3000); });
    ASSERT_TRUE(testing::soon([&] { return std::filesystem::exists(guard.inflightPath()); }));
    const auto start = std::chrono::steady_clock::now();
    stop = true;
    EXPECT_EQ(reading.get(), std::nullopt);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_FALSE(guard.isPoisoned(bomb));
    EXPECT_FALSE(std::filesystem::exists(guard.inflightPath()));
    EXPECT_TRUE(ExtractionGuard(tree.path("data")).poisoned().empty())
        << "nothing left to blame at the next start";
}

TEST(GuardedExtractor, OnlyPdfOfficeAndRtfDocumentsAreGuarded) {
    for (const char* ext : {"pdf", "docx", "odt", "xlsx", "pptx", "ods", "odp", "doc", "rtf"})
        EXPECT_TRUE(GuardedExtractor::isGuarded(ext)) << ext;
    for (const char* ext : {"txt", "md", "swift", ""})
        EXPECT_FALSE(GuardedExtractor::isGuarded(ext)) << ext;
    EXPECT_EQ(NoContent().text("/a.txt", "txt", 1), std::nullopt);
}

// Office and RTF documents are read in the helper process too: one still being read at its
// limit ends with that process, and nothing of its reading stays busy in this one.
TEST(GuardedExtractor, OfficeAndRtfReadingsEndAtTheirLimitWithNothingLeftBusy) {
    testing::TempTree tree;
    ExtractionGuard guard(tree.path("data"));
    GuardedExtractor hurried = readingInHelper(guard, 0.001); // a limit no reading of these files can keep
    GuardedExtractor patient = readingInHelper(guard, 60);

    struct Case {
        const char* name;
        std::string ext;
        std::string bytes;
    };
    const std::vector<Case> hostile = {
        {"flood.pptx", "pptx", testing::makeMarkupFloodPptx()},
        {"control words.rtf", "rtf", testing::makeControlWordRtf(3'900'000)},
    };
    for (const Case& c : hostile) {
        const std::string path = tree.file(c.name, c.bytes);
        EXPECT_EQ(hurried.text(path, c.ext, static_cast<std::int64_t>(c.bytes.size())), std::nullopt)
            << c.name;
        // At the moment the reading is given up, nothing of it runs on.
        EXPECT_EQ(testing::threadsNamed("extraction"), 0) << c.name << ": a reading thread runs on";
        EXPECT_TRUE(testing::childProcesses().empty()) << c.name << ": a reader process runs on";
        EXPECT_TRUE(guard.isPoisoned(path)) << c.name;
    }

    // Ordinary documents read in the helper as the standard extractor reads them here.
    const std::vector<Case> ordinary = {
        {"letter.docx", "docx", testing::makeDocx({"Dear reader,", "the harbour opens at nine."})},
        {"sheet.xlsx", "xlsx", testing::makeXlsx({"Tide", "Height"})},
        {"notes.odt", "odt", testing::makeOpenDocument("<text:p>Lighthouse notes</text:p>")},
        {"memo.rtf", "rtf", "{\\rtf1\\ansi Memo: {\\b storms} in March.\\par}"},
    };
    for (const Case& c : ordinary) {
        const std::string path = tree.file(c.name, c.bytes);
        const auto size = static_cast<std::int64_t>(c.bytes.size());
        const std::optional<std::string> expected = DefaultExtractor().text(path, c.ext, size);
        ASSERT_TRUE(expected) << c.name;
        EXPECT_EQ(patient.text(path, c.ext, size), expected) << c.name;
        EXPECT_FALSE(guard.isPoisoned(path)) << c.name;
    }
    EXPECT_EQ(testing::threadsNamed("extraction"), 0) << "no document was read on a thread of this process";
}

} // namespace
} // namespace tarvello
