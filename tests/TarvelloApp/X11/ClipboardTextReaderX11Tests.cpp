// Reading the clipboard's text (and its types) off the main thread on a real X server: owners
// that answer, the program's own copy, an owner that never answers, one that answers late, one
// that took the clipboard after the reading began (keeping the selection rules or ignoring
// them), a copy marked private, and no owner at all.

#include "Platform/ClipboardTypes.h"
#include "Platform/QtPasteboard.h"
#include "Platform/X11ClipboardTextReader.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "Support/Wipe.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/ProcessMemory.h"
#include "TarvelloApp/X11/X11TestSupport.h"
#include "TarvelloApp/X11/XcbClipboardOwnerProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace tarvello {
namespace {

using namespace std::chrono_literals;

class ClipboardTextReaderX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        reader = X11ClipboardTextReader::forThisSession();
        ASSERT_NE(reader, nullptr);
    }

    // Reads on another thread while this one goes on handling its events, as the program's
    // main thread does while a search job reads.
    std::optional<std::string> readBeside(std::chrono::milliseconds limit) {
        auto content = readContentBeside(limit);
        if (!content) return std::nullopt;
        return std::move(content->text);
    }
    std::optional<ClipboardContent> readContentBeside(std::chrono::milliseconds limit) {
        auto reading = std::async(std::launch::async, [this, limit] { return reader->readContent(limit); });
        while (reading.wait_for(10ms) != std::future_status::ready)
            QCoreApplication::processEvents();
        return reading.get();
    }

    // Takes the clipboard for this program. The server ignores a claim older than the last
    // owner's, and Qt claims with the time of the last event it saw: a property change of a
    // window of ours brings that time up to date first.
    static bool copyHere(const QString& text) {
        if (!testing::qtTimeUpToDate()) return false;
        QGuiApplication::clipboard()->setText(text);
        return QGuiApplication::clipboard()->ownsClipboard();
    }

    std::unique_ptr<X11ClipboardTextReader> reader;
};

TEST_F(ClipboardTextReaderX11Test, ReadsAnotherProgramsTextAndTheProgramsOwn) {
    const std::string words = "Grüße aus Köln – 東京 ✓";
    {
        testing::ClipboardOwnerProcess owner({QString::fromStdString(words)});
        ASSERT_TRUE(owner.ready());
        EXPECT_EQ(readBeside(2000ms), words);
    }
    ASSERT_TRUE(copyHere(QStringLiteral("our own copy")));
    EXPECT_EQ(readBeside(2000ms), "our own copy") << "answered by the main thread's event loop";
    // A text of some megabytes (which owners may hand over in chunks) arrives whole.
    std::string large;
    while (large.size() < (3u << 20))
        large += "line of copied text " + std::to_string(large.size()) + "\n";
    ASSERT_TRUE(copyHere(QString::fromStdString(large)));
    const auto read = readBeside(20000ms);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), large.size());
    EXPECT_TRUE(read == large);
}

TEST_F(ClipboardTextReaderX11Test, AnOwnerThatNeverAnswersGivesNothingWithinTheLimitAndNoLaterMixUp) {
    testing::OtherClient hanging;
    ASSERT_TRUE(hanging.ok());
    hanging.ownClipboardSilently();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readBeside(300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the limit holds, not Qt's or the owner's";

    // The next owner's answer is the next reading's, whatever the hanging one does later.
    testing::ClipboardOwnerProcess owner({QStringLiteral("fresh")});
    ASSERT_TRUE(owner.ready());
    EXPECT_EQ(readBeside(2000ms), "fresh");
}

// Of the owner's formats, only those the history acts on are named (text, and the markers of a
// private copy): each as Qt names it, in the owner's order. A Qt program's copy marked private
// is never asked for its text.
TEST_F(ClipboardTextReaderX11Test, ContentOfAnotherProgramHasTheTypesTheHistoryActsOnAsQtNamesThem) {
    testing::ClipboardOwnerProcess owner({QStringLiteral("Straße"), QStringLiteral("text/html=<b>Straße</b>"),
                                          QStringLiteral("x-kde-passwordManagerHint=secret")});
    ASSERT_TRUE(owner.ready());
    const auto content = readContentBeside(2000ms);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->text, std::nullopt) << "marked private";
    EXPECT_EQ(content->types, (std::vector<std::string>{"text/plain", "x-kde-passwordManagerHint"}));
    // QClipboard sees the new owner once its notice has been handled.
    QtPasteboard qt;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !qt.types().empty(); }, testing::waitLimitMs));
    const auto ofInterest = ClipboardTypes::mimeTypes(ClipboardTypes::targetsOfInterest());
    std::vector<std::string> qtTypes = qt.types();
    std::erase_if(qtTypes, [&](const std::string& type) {
        return std::find(ofInterest.begin(), ofInterest.end(), type) == ofInterest.end();
    });
    EXPECT_EQ(content->types, qtTypes) << "both ways of reading name the types alike";
}

// A program copies and is slow to answer; meanwhile the password manager takes the clipboard.
// The server passes the request for the text to the password manager, the owner then: made
// for the program's time as owner, it is refused, and the reading gets no text.
TEST_F(ClipboardTextReaderX11Test, ARequestMadeForOneOwnerIsRefusedByTheOwnerAfterIt) {
    const std::string secret = "correct horse battery staple";
    testing::XcbClipboardOwnerProcess passwordManager(
        QString::fromStdString(secret), QStringLiteral("KeePassXC"), {QStringLiteral("--take-on-input")});
    ASSERT_TRUE(passwordManager.ready());
    testing::XcbClipboardOwnerProcess notes(QStringLiteral("meeting at noon"), QStringLiteral("Notes"),
                                            {QStringLiteral("--stall")});
    ASSERT_TRUE(notes.ready());
    auto reading = std::async(std::launch::async, [this] { return reader->readContent(10000ms); });
    ASSERT_TRUE(notes.asked("TARGETS"));
    ASSERT_TRUE(passwordManager.takeNow());
    notes.answer();
    const auto content = reading.get();
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->text, std::nullopt);
    EXPECT_FALSE(passwordManager.servedFrom("KeePassXC"));
}

// A copy whose list of formats marks it private is never asked for its text, whether its owner
// keeps the selection rules or serves whatever it is asked: its types are told, its text never
// enters the program.
TEST_F(ClipboardTextReaderX11Test, ACopyMarkedPrivateIsNeverAskedForItsText) {
    const struct {
        const char* name;
        QStringList options;
        std::vector<std::string> types;
    } cases[] = {
        {"the desktops' password-manager hint",
         {QStringLiteral("--offer=UTF8_STRING,x-kde-passwordManagerHint")},
         {"text/plain", "x-kde-passwordManagerHint"}},
        {"the hint, from an owner that ignores request times",
         {QStringLiteral("--offer=x-kde-passwordManagerHint,UTF8_STRING"), QStringLiteral("--lax")},
         {"x-kde-passwordManagerHint", "text/plain"}},
        {"the concealed type",
         {QStringLiteral("--offer=UTF8_STRING,org.nspasteboard.ConcealedType"), QStringLiteral("--lax")},
         {"text/plain", "org.nspasteboard.ConcealedType"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::XcbClipboardOwnerProcess owner(QStringLiteral("hunter2 is my password"), QStringLiteral("Notes"),
                                                c.options);
        ASSERT_TRUE(owner.ready());
        const ClipboardReading reading = reader->readContentOf(owner.window(), 5000ms);
        ASSERT_TRUE(reading.content.has_value());
        EXPECT_EQ(reading.content->text, std::nullopt);
        EXPECT_EQ(reading.content->types, c.types);
        const auto& lines = owner.finish();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const QByteArray& line) { return line.startsWith("asked TARGETS "); }));
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(),
                                [](const QByteArray& line) {
                                    return !line.startsWith("asked ") || line.startsWith("asked TARGETS ");
                                }))
            << "asked for nothing but its list of formats";
    }
}

// The password manager takes the clipboard right before the text is asked for, and ignores the
// time the request carries (as xclip and Tk do): X11 lets it answer the request made for the
// owner that was checked. The reading keeps nothing of that answer, and no byte of it is left in
// the program's memory, in use or freed.
TEST_F(ClipboardTextReaderX11Test, AnAnswerFromALaterOwnerIsDroppedAndLeavesNoByteInMemory) {
    // The secrets, in hexadecimal: the test never holds their bytes. Each is looked for in every
    // form the program may hold it in.
    const std::string asciiHex = "706d2d7365637265742d376633613963326534316438623630352d636f72726563742d686f7273652d"
                                 "626174746572792d737461706c65";
    // 89 letters of Latin-1, many above 127, that make 112 bytes of UTF-8.
    const std::string latinUtf8Hex =
        "706d2d5363686cc3bc7373656c2d66c3bc722d4772c3bcc39f652dc384c396c39c2dc3b12dc3bf2dc3a92d376633613963"
        "326534316438623630352d4b656e6e776f72742dc3bc6265722d53747261c39f652d4772c3b6c39f652d4bc3a47365c3b6"
        "c3b6c3b6c3b6c3b6c3b6c3b6c3b6";
    const std::string latin1Hex = "706d2d5363686cfc7373656c2d66fc722d4772fcdf652dc4d6dc2df12dff2de92d3766336139633265"
                                  "34316438623630352d4b656e6e776f72742dfc6265722d53747261df652d4772f6df652d4be47365"
                                  "f6f6f6f6f6f6f6f6";
    // Copied text before a secret: a buffer freed as the text grew holds the secret's start
    // past the first bytes, which the allocator writes over.
    const std::string fillerHex = "66696c6c65722d31362d62797465732d"; // 16 bytes
    const struct {
        const char* name;
        std::string textHex;
        QStringList options;
        std::vector<std::string> forms;
    } cases[] = {
        {"answered as UTF-8", asciiHex, {}, {asciiHex}},
        // 128 bytes once converted: a conversion that grew its buffer as it went would leave the
        // first 120 behind.
        {"answered as Latin-1 (STRING), which is converted",
         fillerHex + latinUtf8Hex,
         {QStringLiteral("--answer-type=STRING")},
         {latinUtf8Hex, latin1Hex}},
        {"answered in chunks of 16 bytes", asciiHex, {QStringLiteral("--incr=16")}, {asciiHex}},
        // A first chunk of all but 8 bytes: the reply that brought it, and the value it began,
        // held nearly all of the secret when the rest was appended.
        {"answered in two chunks", fillerHex + asciiHex, {QStringLiteral("--incr=63")}, {asciiHex}},
        {"Latin-1 answered in two chunks",
         fillerHex + latinUtf8Hex,
         {QStringLiteral("--answer-type=STRING"), QStringLiteral("--incr=97")},
         {latinUtf8Hex, latin1Hex}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& secretHex = c.textHex;
        testing::XcbClipboardOwnerProcess passwordManager(
            QString::fromStdString(secretHex), QStringLiteral("KeePassXC"),
            QStringList{QStringLiteral("--take-on-input"), QStringLiteral("--lax"), QStringLiteral("--hex")} +
                c.options);
        ASSERT_TRUE(passwordManager.ready());
        testing::XcbClipboardOwnerProcess notes(QStringLiteral("meeting at noon"), QStringLiteral("Notes"),
                                                {QStringLiteral("--lax")});
        ASSERT_TRUE(notes.ready());
        bool handedOver = false;
        reader->beforeRequest = [&](std::string_view target) {
            if (target != "TARGETS" && !handedOver) handedOver = passwordManager.takeNow();
        };
        const std::size_t wipesBefore = wipe::textWipes();
        const ClipboardReading reading = reader->readContentOf(notes.window(), 5000ms);
        reader->beforeRequest = nullptr;
        ASSERT_TRUE(handedOver);
        EXPECT_TRUE(reading.otherOwner);
        EXPECT_FALSE(reading.content.has_value());
        EXPECT_GT(wipe::textWipes(), wipesBefore) << "the text read was wiped";
        for (const std::string& form : c.forms)
            EXPECT_FALSE(testing::processMemoryHolds(form)) << "the password is left in the program's memory";
        EXPECT_TRUE(passwordManager.servedFrom("KeePassXC")) << "the request did reach the password manager";
    }
}

// An owner built on plain Xlib ends at the first error the server reports, such as a write to a
// window that is gone. One that answers after the reading gave up writes to a window that still
// exists: it lives on, keeps the clipboard, and its copy is read at the next try. The window kept
// for it goes once its answer has landed, and one kept for an owner that never answers goes with
// the owner.
TEST_F(ClipboardTextReaderX11Test, AnOwnerThatAnswersAfterTheReadingGaveUpIsNeverHarmed) {
    for (const bool lax : {false, true}) {
        SCOPED_TRACE(lax ? "an owner that ignores request times" : "an owner that keeps the selection rules");
        QStringList options{QStringLiteral("--delay=700"), QStringLiteral("--exit-on-error")};
        if (lax) options << QStringLiteral("--lax");
        testing::XcbClipboardOwnerProcess owner(QStringLiteral("meeting at noon"), QStringLiteral("Notes"), options);
        ASSERT_TRUE(owner.ready());
        const ClipboardReading first = reader->readContentOf(owner.window(), 200ms);
        EXPECT_FALSE(first.content.has_value());
        EXPECT_FALSE(first.otherOwner);
        EXPECT_TRUE(first.late);
        EXPECT_EQ(reader->retiredWindows(), 1u) << "the window it may write to is kept";
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader->retiredWindows() == 0; }, testing::waitLimitMs))
            << "its answer landed and the window went";

        const ClipboardReading second = reader->readContentOf(owner.window(), 10000ms);
        ASSERT_TRUE(second.content.has_value()) << "the owner still owns the clipboard";
        EXPECT_EQ(second.content->text, "meeting at noon");
        EXPECT_FALSE(second.late);
        const auto& lines = owner.finish();
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const QByteArray& line) { return line.startsWith("error"); }))
            << "the owner met an error";
    }
    {
        testing::OtherClient hanging;
        ASSERT_TRUE(hanging.ok());
        hanging.ownClipboardSilently();
        EXPECT_EQ(reader->readContent(200ms), std::nullopt);
        EXPECT_EQ(reader->retiredWindows(), 1u);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->retiredWindows() == 0; }, testing::waitLimitMs))
        << "the window kept for an owner that is gone went";
}

// A copy larger than the reader takes, sent in chunks by a program on plain Xlib: the reading
// gives up on it, and the owner goes on sending its chunks to a window that still exists, where
// each is thrown away unread; the window goes once the last has landed, and the owner lives on.
TEST_F(ClipboardTextReaderX11Test, ACopyTooLargeToTakeIsLeftToLandAndItsOwnerLivesOn) {
    // 17 MiB in chunks of 256 KiB.
    testing::XcbClipboardOwnerProcess owner(
        QStringLiteral("0123456789abcdef"), QStringLiteral("Notes"),
        {QStringLiteral("--repeat=1114112"), QStringLiteral("--incr=262144"), QStringLiteral("--exit-on-error")});
    ASSERT_TRUE(owner.ready());
    const ClipboardReading reading = reader->readContentOf(owner.window(), 20000ms);
    EXPECT_FALSE(reading.content.has_value());
    EXPECT_FALSE(reading.late);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->retiredWindows() == 0; }, testing::waitLimitMs))
        << "the chunks left landed and the window went";
    const auto& lines = owner.finish();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QByteArray& line) { return line == "sent all UTF8_STRING"; }));
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const QByteArray& line) { return line.startsWith("error"); }))
        << "the owner met an error";
}

// An owner that hangs is read again and again (as each key typed into the panel may): the
// request it has not answered is waited for, not sent again, so that it is asked once and keeps
// one window to write to, however often it is read. Its one answer lands there, and the window
// goes.
TEST_F(ClipboardTextReaderX11Test, AnOwnerThatHangsIsAskedOnceHoweverOftenItIsRead) {
    testing::XcbClipboardOwnerProcess owner(QStringLiteral("meeting at noon"), QStringLiteral("Notes"),
                                            {QStringLiteral("--stall"), QStringLiteral("--exit-on-error")});
    ASSERT_TRUE(owner.ready());
    for (int reading = 0; reading < 12; ++reading) {
        const ClipboardReading late = reader->readContentOf(owner.window(), 100ms);
        EXPECT_FALSE(late.content.has_value());
        EXPECT_TRUE(late.late);
        EXPECT_EQ(reader->retiredWindows(), 1u) << "reading " << reading;
    }
    ASSERT_TRUE(owner.asked("TARGETS"));
    owner.answer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->retiredWindows() == 0; }, 10000))
        << "its answer landed and the window went";
    // A request queued behind the one answered would be taken up (and told of) at once.
    const auto& lines = owner.finish();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& line) { return line.startsWith("asked "); }),
              1)
        << "asked again";
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const QByteArray& line) { return line.startsWith("error"); }));
}

// Owners that never answer, each a window of its own: past `maximumRetired` of them the window
// kept for the oldest goes, so that hung programs never make the reader hold windows without end.
TEST_F(ClipboardTextReaderX11Test, WindowsKeptForOwnersThatNeverAnswerAreCapped) {
    testing::OtherClient hanging;
    ASSERT_TRUE(hanging.ok());
    const std::size_t owners = X11ClipboardTextReader::maximumRetired + 3;
    for (std::size_t i = 0; i < owners; ++i) {
        hanging.ownClipboardWith(hanging.makeWindow());
        EXPECT_EQ(reader->readContent(100ms), std::nullopt);
        ASSERT_EQ(reader->retiredWindows(), std::min(i + 1, X11ClipboardTextReader::maximumRetired))
            << "owner " << i;
    }
}

// One reading runs at a time, but none waits for another past its own limit: a search's short
// reading is not held up by the history's long try of an owner that hangs.
TEST_F(ClipboardTextReaderX11Test, AReadingWaitsForAnotherNoLongerThanItsOwnLimit) {
    testing::OtherClient hanging;
    ASSERT_TRUE(hanging.ok());
    hanging.ownClipboardSilently();
    std::atomic<bool> asking{false};
    reader->beforeRequest = [&](std::string_view) { asking = true; };
    auto longer = std::async(std::launch::async, [&] { return reader->readContent(5000ms); });
    while (!asking)
        std::this_thread::yield();
    EXPECT_EQ(reader->readContent(100ms), std::nullopt);
    EXPECT_EQ(longer.wait_for(0s), std::future_status::timeout) << "it waited for the other reading to end";
    EXPECT_EQ(longer.get(), std::nullopt);
    reader->beforeRequest = nullptr;
}

TEST_F(ClipboardTextReaderX11Test, ContentOfAnOwnerThatNeverAnswersIsNothingWithinTheLimit) {
    testing::OtherClient hanging;
    ASSERT_TRUE(hanging.ok());
    hanging.ownClipboardSilently();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readContentBeside(300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    testing::ClipboardOwnerProcess owner({QStringLiteral("fresh")});
    ASSERT_TRUE(owner.ready());
    const auto content = readContentBeside(2000ms);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->text, "fresh");
}

// An owner lists four million formats (16 MB of them): they are not looked up one by one, the
// reading ends within its limit (long enough here for the list to arrive), and the next copy
// is read within the program's own limit.
TEST_F(ClipboardTextReaderX11Test, AListOfMillionsOfFormatsEndsTheReadingWithinItsLimit) {
    {
        testing::XcbClipboardOwnerProcess owner(QStringLiteral("a long list"), QStringLiteral("Notes"),
                                                {QStringLiteral("--filler=4000000")});
        ASSERT_TRUE(owner.ready());
        const auto started = std::chrono::steady_clock::now();
        auto reading =
            std::async(std::launch::async, [&] { return reader->readContentOf(owner.window(), 3000ms); });
        EXPECT_TRUE(owner.asked("TARGETS"));
        reading.get();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << "the limit holds";
    }
    testing::XcbClipboardOwnerProcess next(QStringLiteral("after the long list"), QStringLiteral("Notes"));
    ASSERT_TRUE(next.ready());
    const auto content = reader->readContentOf(next.window(), 2000ms).content;
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->text, "after the long list");
}

TEST_F(ClipboardTextReaderX11Test, NoOwnerGivesNothing) {
    {
        // The owner's connection ends: the clipboard has no owner any more.
        testing::OtherClient leaving;
        ASSERT_TRUE(leaving.ok());
        leaving.ownClipboardSilently();
    }
    testing::OtherClient().sync();
    EXPECT_EQ(readBeside(1000ms), std::nullopt);
    const auto content = readContentBeside(1000ms);
    ASSERT_TRUE(content.has_value()) << "an empty clipboard is an answer";
    EXPECT_EQ(content->text, std::nullopt);
    EXPECT_TRUE(content->types.empty());
}

} // namespace
} // namespace tarvello
