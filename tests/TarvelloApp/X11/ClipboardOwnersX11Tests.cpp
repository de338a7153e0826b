// The clipboard history against owners that programs of every kind make, ordinary and hostile
// (tarvello_xcb_clipboard_owner): formats named otherwise than UTF8_STRING, answers in the wrong
// shape, a list of millions of formats, a copy marked private, an owner slow to answer, and an
// owner that hands the clipboard to a password manager while its copy is read (one keeping the
// selection rules, one that ignores the time of a request as xclip and Tk do). The monitor reads on its own X11 connection, as the program
// does on X11, and records as the program does.

#include "Clipboard/ClipPolicy.h"
#include "Clipboard/ClipStore.h"
#include "Clipboard/ClipboardMonitor.h"
#include "Platform/QtPasteboard.h"
#include "Platform/X11ClipboardOwner.h"
#include "Platform/X11ClipboardTextReader.h"
#include "Platform/X11FrontApplication.h"
#include "Support/Date.h"
#include "Support/RandomSource.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/ClipboardOwnerProcess.h"
#include "TarvelloApp/X11/XcbClipboardOwnerProcess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

// A monitor that records into a history of its own, as the program's does.
struct Recording {
    explicit Recording(std::shared_ptr<ClipboardContentReader> reader)
        : pasteboard(std::make_shared<QtPasteboard>()),
          monitor(pasteboard, X11FrontApplication::create(), nullptr, std::move(reader), nullptr,
                  X11ClipboardOwner::create()) {
        monitor.onClip = [this](const std::string& text, const std::optional<std::string>& source,
                                const std::vector<std::string>& types) {
            history.record(text, source, types, Date(1.7e9), ClipPolicy(), random);
        };
        monitor.start();
    }

    // Waits until the monitor asked `owner` for its list of targets and that reading ended;
    // then polls twice more, for a change met meanwhile (a reading that met another owner is
    // done again at the next poll).
    bool readAndSettled(testing::XcbClipboardOwnerProcess& owner) {
        if (!QTest::qWaitFor([&] { return owner.askedByNow("TARGETS"); }, testing::waitLimitMs)) return false;
        for (int round = 0; round < 3; ++round) {
            if (round > 0) monitor.tick();
            if (!QTest::qWaitFor([&] { return !monitor.isReading(); }, testing::waitLimitMs)) return false;
        }
        return true;
    }

    std::vector<std::string> recorded() const {
        std::vector<std::string> texts;
        for (const auto& item : history.items)
            texts.push_back(item.text);
        return texts;
    }

    std::shared_ptr<QtPasteboard> pasteboard;
    ClipboardMonitor monitor;
    ClipStore history;
    SeededRandomSource random{7};
};

TEST(ClipboardOwnersX11Test, EachOwnersCopyIsRecordedAsItsTextAndOnlyItsOwn) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const std::string words = "Grüße aus Köln – 東京";
    const std::string latin1Words = "Grüße aus Köln";
    const struct {
        const char* name;
        std::string text;
        QStringList options;
        std::vector<std::string> recorded;
        // A copy made in another program right after this one.
        std::string thenCopied = {};
        // Nothing but the list of formats may be asked of the owner.
        bool onlyListAsked = false;
    } cases[] = {
        {"text offered only as text/plain;charset=utf-8",
         words,
         {QStringLiteral("--offer=text/plain;charset=utf-8")},
         {words}},
        {"text offered only as TEXT, answered in UTF-8", words, {QStringLiteral("--offer=TEXT")}, {words}},
        {"text offered only as TEXT, answered in Latin-1 (STRING)",
         latin1Words,
         {QStringLiteral("--offer=TEXT"), QStringLiteral("--answer-type=STRING")},
         {latin1Words}},
        {"a list of targets in items of 8 bits: the text is asked for all the same",
         words,
         {QStringLiteral("--targets-format=8")},
         {words}},
        {"a list of targets in items of 16 bits", words, {QStringLiteral("--targets-format=16")}, {words}},
        {"UTF8_STRING answered in items of 32 bits is no text",
         "meeting at noon",
         {QStringLiteral("--answer-format=32")},
         {}},
        {"UTF8_STRING answered as INTEGER is no text",
         "meeting at noon",
         {QStringLiteral("--answer-type=INTEGER")},
         {}},
        // The server passes each request to whoever owns the clipboard then: the request for the
        // text must never reach the password manager, whose window takes the clipboard the moment
        // the list of targets has gone out.
        {"the clipboard handed to a password manager's window right after the list of targets",
         "meeting at noon",
         {QStringLiteral("--hand-over-to=KeePassXC")},
         {}},
        {"the same, the password manager serving whatever it is asked",
         "meeting at noon",
         {QStringLiteral("--hand-over-to=KeePassXC"), QStringLiteral("--lax")},
         {}},
        // A copy marked private by a program that is no known password manager: its text is
        // never asked for, from an owner that keeps the rules or one that serves any request.
        {"a copy marked private by the password-manager hint",
         "hunter2 is my password",
         {QStringLiteral("--offer=UTF8_STRING,x-kde-passwordManagerHint")},
         {},
         {},
         true},
        {"a copy marked private, from an owner that ignores request times",
         "hunter2 is my password",
         {QStringLiteral("--offer=x-kde-passwordManagerHint,UTF8_STRING"), QStringLiteral("--lax")},
         {},
         {},
         true},
        // A program on plain Xlib (which ends at the first error the server reports) that answers
        // each request 400 ms after it came, as under load: its copy is recorded, and it lives on.
        {"an owner answering each request after 400 ms", words,
         {QStringLiteral("--delay=400"), QStringLiteral("--exit-on-error")}, {words}},
        // One slow on every request, 2 s each: later tries wait for the answer to the request
        // already sent rather than queue another behind it, so the list and the text come
        // within the tries.
        {"an owner answering each request after 2 s", words,
         {QStringLiteral("--delay=2000"), QStringLiteral("--exit-on-error")}, {words}},
        // The list is read within the reading's limit, and nothing of it is kept: the next copy
        // is recorded as usual. (The long list's own copy is blank, never recorded.)
        {"four million formats",
         " ",
         {QStringLiteral("--filler=4000000")},
         {"after the long list"},
         "after the long list"},
    };
    // One reader for all, as the program has: its connection hears of each owner taking the
    // clipboard (but where a reading ran out of time and closed it).
    const std::shared_ptr<ClipboardContentReader> reader = X11ClipboardTextReader::forThisSession();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording(reader);
        testing::XcbClipboardOwnerProcess owner(QString::fromStdString(c.text), QStringLiteral("Notes"),
                                                c.options);
        ASSERT_TRUE(owner.ready());
        ASSERT_TRUE(recording.readAndSettled(owner)) << "the copy was never read";
        if (!c.thenCopied.empty()) {
            testing::ClipboardOwnerProcess next({QString::fromStdString(c.thenCopied)});
            ASSERT_TRUE(next.ready());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !recording.history.items.empty(); }, testing::waitLimitMs))
                << "the copy after it is recorded";
        }
        EXPECT_EQ(recording.recorded(), c.recorded);
        EXPECT_FALSE(owner.servedFrom("KeePassXC")) << "the password manager was read";
        const auto& lines = owner.finish();
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const QByteArray& line) { return line.startsWith("error"); }))
            << "the owner met an error";
        if (c.onlyListAsked)
            EXPECT_TRUE(std::all_of(lines.begin(), lines.end(),
                                    [](const QByteArray& line) {
                                        return !line.startsWith("asked ") || line.startsWith("asked TARGETS ");
                                    }))
                << "the text of a copy marked private was asked for";
    }
}

} // namespace
} // namespace tarvello
