#include "Indexing/ReaderProcess.h"

#include "Indexing/PdfText.h"
#include "Indexing/ReaderHelper.h"
#include "Platform/ChildProcessLauncher.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/ProcessProbe.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>

namespace tarvello {
namespace {

using testing::TempTree;
using Clock = std::chrono::steady_clock;

// The steady clock only moves forward, so setting the system time during a test cannot bend the
// measured durations.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(ReaderProcessTests, ReadsAPdfAsTheExtractorWouldInThisProcess) {
    TempTree tree;
    const std::string pdf =
        tree.file("paper.pdf", testing::makePdf({"First page of the paper", "Caf\xC3\xA9 on page two"}));
    const ReaderProcess reader(TARVELLO_READER);
    const DocumentReading reading = reader.read(pdf, "pdf", 1000, 6000, 4'000'000, 30);
    EXPECT_EQ(reading.end, ReadingEnd::finished);
    ASSERT_TRUE(reading.text);
    // The same file and the same text limit of 6000 go to the extractor in this process, so a byte
    // changed on the way back from the helper shows up here.
    EXPECT_EQ(reading.text, PdfText::text(pdf, 6000));
    EXPECT_NE(reading.text->find("Caf\xC3\xA9"), std::string::npos);

    // A text limit of 5 cuts "First page of the paper" down to "First".
    EXPECT_EQ(reader.read(pdf, "pdf", 1000, 5, 4'000'000, 30).text, "First")
        << "the limit reaches the helper";
    // Nothing to read is an answer too, and no fault of the document.
    EXPECT_EQ(reader.read(tree.file("fake.pdf", "not a pdf"), "pdf", 9, 6000, 4'000'000, 30),
              (DocumentReading{std::nullopt, ReadingEnd::finished}));
    // The file on disk is small and only the size passed in is 70,000,000, so the gate goes by the
    // caller's number. The reading still counts as finished, just without text.
    EXPECT_EQ(reader.read(pdf, "pdf", 70'000'000, 6000, 4'000'000, 30),
              (DocumentReading{std::nullopt, ReadingEnd::finished}))
        << "the size gate holds in the helper";
}

TEST(ReaderProcessTests, PdfBombsAndAFifoLeaveNothingRunningAfterTheirLimit) {
    TempTree tree;
    const ReaderProcess reader(TARVELLO_READER);
    // Counted before any reading thread starts, as the baseline for the comparison at the end of
    // the test.
    const int threadsBefore = testing::threadCount();

    // Four bombs read at once, as the scanner and the passage reader may.
    std::vector<std::future<std::pair<DocumentReading, double>>> readings;
    // std::launch::async gives each reading its own thread. With the default policy the library
    // could defer them, and they would then run one after another inside get().
    for (int i = 0; i < 4; ++i) {
        const std::string bomb = tree.file("bomb-" + std::to_string(i) + ".pdf", testing::makePdfBomb());
        // The path is captured by copy because it dies with this turn of the loop, while the
        // reader, declared before the futures, outlives them all.
        readings.push_back(std::async(std::launch::async, [&reader, bomb] {
            // The clock starts inside the task, so time spent waiting for an earlier future is not
            // charged to a later one.
            const auto start = Clock::now();
            DocumentReading reading = reader.read(bomb, "pdf", 3000, 6000, 4'000'000, 1.0);
            return std::make_pair(reading, secondsSince(start));
        }));
    }
    for (auto& future : readings) {
        auto [reading, seconds] = future.get();
        EXPECT_EQ(reading, (DocumentReading{std::nullopt, ReadingEnd::overran}));
        EXPECT_LT(seconds, 5.0) << "the reading ends at about its limit";
    }
    readings.clear();

    // A pipe named like a PDF is refused without waiting for a writer.
    const std::string fifo = tree.path("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The bound of 4 seconds lies below the reading's own limit of 5, so a reader that blocked on
    // the pipe until it was stopped would fail on the time as well as on the way it ended.
    const auto start = Clock::now();
    EXPECT_EQ(reader.read(fifo, "pdf", 0, 6000, 4'000'000, 5.0),
              (DocumentReading{std::nullopt, ReadingEnd::finished}));
    EXPECT_LT(secondsSince(start), 4.0);

    // Polled rather than checked once, because a thread that has finished its work can stay listed
    // under /proc/self/task for a moment.
    EXPECT_TRUE(testing::soon([&] { return testing::threadCount() <= threadsBefore; }))
        << testing::threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(testing::childProcesses().empty()) << "no reader process is left running";
}

TEST(ReaderProcessTests, AReadingGivenUpIsEndedAtOnceAndBlamesNobody) {
    TempTree tree;
    const std::string bomb = tree.file("bomb.pdf", testing::makePdfBomb());
    const ReaderProcess reader(TARVELLO_READER);
    const auto start = Clock::now();
    // Counts how often the reading asks whether to give up. It is atomic so that the test need not
    // assume which thread does the asking.
    std::atomic<int> asked{0};
    // The answer becomes yes at the fifth question at the earliest, and only after 0.3 seconds.
    // The reading therefore has to keep asking while the helper works; one question at the start
    // would not do. The limit of 60 seconds is far above the 5 allowed below, so only giving up
    // can end it in time.
    const DocumentReading reading = reader.read(bomb, "pdf", 3000, 6000, 4'000'000, 60,
                                                [&] { return ++asked > 4 && secondsSince(start) > 0.3; });
    EXPECT_EQ(reading, (DocumentReading{std::nullopt, ReadingEnd::abandoned}));
    EXPECT_LT(secondsSince(start), 5.0);
    // Nothing is polled here: the child must already be gone when read() returns.
    EXPECT_TRUE(testing::childProcesses().empty());
}

// Whether the process is gone: no longer there, or ended and waiting to be reaped.
bool ended(int pid) {
    // The line reads like "4242 (name) Z 1 ...". The name may itself hold spaces and brackets, so
    // the search is for the last ')', and the state letter stands two characters after it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that has been reaped has no stat file, so a failed read means it is gone.
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    // Z marks a process that has ended but has not been reaped. It counts as ended because, once
    // its parent is dead, reaping it is up to whichever process adopts it.
    return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

// A program killed outright (SIGKILL at logout, the out-of-memory killer) cannot stop its
// reader: the reader goes with it instead of reading a bomb on for hours.
TEST(ReaderProcessTests, AHelperDoesNotOutliveTheProgramThatStartedIt) {
    TempTree tree;
    const std::string bomb = tree.file("bomb.pdf", testing::makePdfBomb());
    ChildProcessLauncher::Request request;
    request.tool = "/bin/sh";
    // With sh -c the first argument after the script becomes $0, here the reader, and the next
    // becomes $1, the bomb. The shell starts the reader in the background, prints its process id,
    // gives it half a second to get going and then kills itself. Sending the reader's output to
    // /dev/null leaves the id alone on standard output and keeps the reader from holding that pipe
    // open.
    request.arguments = {
        "-c", "\"$0\" text pdf 3000 6000 4000000 \"$1\" >/dev/null 2>&1 & echo $!; sleep 0.5; kill -KILL $$",
        TARVELLO_READER, bomb};
    request.environment = ChildProcessLauncher::cLocaleEnvironment();
    request.timeLimit = 20;
    const ChildProcessLauncher::Result killed = ChildProcessLauncher::system().run(request);
    // Confirms that the shell died by its own SIGKILL and did not run into the time limit or exit
    // normally, which would test something else.
    ASSERT_EQ(killed.status, SIGKILL);
    const int reader = std::stoi(killed.standardOutput);
    // The id goes to kill() below, where 0 or a negative number would signal whole groups of
    // processes, so the test stops here unless it is a plausible one.
    ASSERT_GT(reader, 1);
    const bool gone = testing::soon([&] { return ended(reader); });
    // Ends a surviving reader before the failure is reported, so that a failed test does not leave
    // a bomb being read.
    if (!gone) ::kill(reader, SIGKILL);
    EXPECT_TRUE(gone) << "the reader ran on after its program was killed";
}

TEST(ReaderProcessTests, AHelperThatDiesOrIsMissing) {
    TempTree tree;
    const std::string pdf = tree.file("paper.pdf", testing::makePdf({"Text"}));
    const std::string crashing = tree.file("crashing", "#!/bin/sh\nkill -SEGV $$\n");
    const std::string confused = tree.file("confused", "#!/bin/sh\nexit 2\n");
    // The scripts need the execute bit to be started at all.
    std::filesystem::permissions(crashing, std::filesystem::perms::owner_all);
    std::filesystem::permissions(confused, std::filesystem::perms::owner_all);

    EXPECT_EQ(ReaderProcess(crashing).read(pdf, "pdf", 100, 6000, 4'000'000, 30).end, ReadingEnd::failed);
    EXPECT_EQ(ReaderProcess(confused).read(pdf, "pdf", 100, 6000, 4'000'000, 30).end, ReadingEnd::failed);
    // Without its helper the program reads no PDF, and blames none.
    EXPECT_EQ(ReaderProcess(tree.path("missing")).read(pdf, "pdf", 100, 6000, 4'000'000, 30),
              (DocumentReading{std::nullopt, ReadingEnd::abandoned}));
}

TEST(ReaderHelperTests, ServesOneRequest) {
    TempTree tree;
    const std::string pdf = tree.file("a.pdf", testing::makePdf({"Helper text"}));
    const std::string notes = tree.file("notes.txt", "plain notes");
    // Each case gives the arguments, the exit code and the exact output. "plain notes" with a text
    // limit of 5 gives "plain", and a number with anything after it, such as "1x", is refused.
    // Pages are printed with a heading of page number and size, so "Helper text" on page 1 becomes
    // "1 11", a line feed and the 11 characters.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        std::string out;
    } cases[] = {
        {"pdf", ReaderHelper::request(pdf, "pdf", 100, 6000, 4000), ReaderHelper::withText, "Helper text"},
        {"plain text", ReaderHelper::request(notes, "txt", 11, 5, 4000), ReaderHelper::withText, "plain"},
        {"secret name", ReaderHelper::request(tree.file("passwords.pdf", "x"), "pdf", 1, 10, 4000),
         ReaderHelper::withoutText, ""},
        {"no request", {}, ReaderHelper::badRequest, ""},
        {"unknown verb", {"other", "pdf", "1", "1", "1", pdf}, ReaderHelper::badRequest, ""},
        {"bad size", {"text", "pdf", "-1", "1", "1", pdf}, ReaderHelper::badRequest, ""},
        {"bad limit", {"text", "pdf", "1", "1x", "1", pdf}, ReaderHelper::badRequest, ""},
        {"pages", ReaderHelper::pagesRequest(pdf, 400, 6000), ReaderHelper::withText, "1 11\nHelper text"},
        {"pages of no pdf", ReaderHelper::pagesRequest(notes, 400, 6000), ReaderHelper::withoutText, ""},
        {"pages, bad page limit", {"pages", "-3", "6000", pdf}, ReaderHelper::badRequest, ""},
        {"pages, page limit too high", {"pages", "10001", "6000", pdf}, ReaderHelper::badRequest, ""},
        {"pages, no path", {"pages", "4", "6000", ""}, ReaderHelper::badRequest, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(ReaderHelper::serve(c.arguments, out), c.code) << c.name;
        // Compared for the refused requests as well, which must print nothing.
        EXPECT_EQ(out.str(), c.out) << c.name;
    }
}

// Page texts hold anything, line feeds and digits included: each page carries its size.
TEST(ReaderHelperTests, PagesComeBackWholeOrNotAtAll) {
    // The first page holds a line, "12 34", that looks just like a heading. Only by counting off
    // the 12 characters its own heading announces can the decoder tell the two apart. The gaps in
    // the numbering and the empty page 3 must survive too.
    const PdfText::Pages pages = {{1, "Title\n12 34\n"}, {3, ""}, {7, "Caf\xC3\xA9 \xE2\x80\x94 end"}};
    const std::string printed = ReaderHelper::encodePages(pages);
    EXPECT_EQ(ReaderHelper::decodePages(printed), pages);
    EXPECT_EQ(ReaderHelper::decodePages(""), PdfText::Pages{});

    // Where the last page's heading starts. Neither the rest of that heading nor the page's text
    // contains "7 ", so searching from the end finds the right place.
    const std::size_t lastPage = printed.rfind("7 ");
    // Output that merely stops early keeps the pages that arrived whole, while a malformed heading
    // makes the entire result nullopt. In the last case the size 3 takes "abc", and "def" then
    // stands where a heading is due.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<PdfText::Pages> pages;
    } cases[] = {
        {"cut inside the last page", printed.substr(0, printed.size() - 3),
         PdfText::Pages{pages[0], pages[1]}},
        {"cut inside its heading", printed.substr(0, lastPage + 1), PdfText::Pages{pages[0], pages[1]}},
        {"a heading without a size", "1\nabc", std::nullopt},
        {"a page number 0", "0 3\nabc", std::nullopt},
        {"a negative size", "1 -3\nabc", std::nullopt},
        {"a size that is no number", "1 3a\nabc", std::nullopt},
        {"text where a heading belongs", "1 3\nabcdef\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReaderHelper::decodePages(c.bytes), c.pages) << c.name;
}

TEST(ReaderProcessTests, ReadsPdfPagesAsThisProcessWouldAndEndsABombAtItsLimit) {
    TempTree tree;
    const std::string pdf = tree.file(
        "paper.pdf", testing::makePdf({"First page\nof the paper", "", "Caf\xC3\xA9 on page three"}));
    const ReaderProcess reader(TARVELLO_READER);
    const DocumentReading reading = reader.readPages(pdf, 400, 400'000, 30);
    EXPECT_EQ(reading.end, ReadingEnd::finished);
    ASSERT_TRUE(reading.text);
    const std::optional<PdfText::Pages> pages = ReaderHelper::decodePages(*reading.text);
    EXPECT_EQ(pages, PdfText::pages(pdf, 400, 400'000));
    // The blank second page is left out, so three pages give two entries and the second entry
    // carries page number 3.
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ(pages->at(1).first, 3) << "an empty page keeps the numbers of the others";
    EXPECT_EQ(ReaderHelper::decodePages(*reader.readPages(pdf, 1, 400'000, 30).text)->size(), 1u)
        << "the page limit reaches the helper";

    // Text on the first page does not save the reading of the bomb on the second.
    const std::string bomb = tree.file("bomb.pdf", testing::makePdfBomb(16, std::string(7100, 'a')));
    // Started after the bomb has been written, so only the reading is timed.
    const auto start = Clock::now();
    EXPECT_EQ(reader.readPages(bomb, 400, 400'000, 1.0),
              (DocumentReading{std::nullopt, ReadingEnd::overran}));
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(testing::childProcesses().empty()) << "no reader process is left running";
}

} // namespace
} // namespace tarvello
