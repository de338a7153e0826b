#include "Engine/ScanExtractors.h"

#include "Indexing/ExtractionGuard.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(GuardedExtractor, OnlyPdfAndOfficeDocumentsAreGuarded) {
    for (const char* ext : {"pdf", "docx", "odt", "xlsx", "doc"})
        EXPECT_TRUE(GuardedExtractor::isGuarded(ext)) << ext;
    for (const char* ext : {"txt", "md", "rtf", "swift", ""})
        EXPECT_FALSE(GuardedExtractor::isGuarded(ext)) << ext;
    EXPECT_EQ(NoContent().text("/a.txt", "txt", 1), std::nullopt);
}

} // namespace
} // namespace tarvello
