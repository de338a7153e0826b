#include "Panel/ActionToast.h"

#include "Panel/Announcer.h"
#include "Panel/TextLines.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "Windows/WindowFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

using namespace std::chrono_literals;

struct RecordingAnnouncer final : Announcer {
    std::vector<std::pair<std::string, AnnouncementPriority>> heard;
    void announce(const std::string& text, AnnouncementPriority priority) override {
        heard.emplace_back(text, priority);
    }
};

class ActionToastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        announcer = std::make_shared<RecordingAnnouncer>();
    }
    QString titleText(ActionToast& toast) { return toast.window()->findChildren<QLabel*>().at(1)->text(); }
    QLabel* detailLabel(ActionToast& toast) { return toast.window()->findChildren<QLabel*>().at(2); }

    std::shared_ptr<RecordingAnnouncer> announcer;
};

TEST_F(ActionToastTest, SuccessHidesItselfAfterFiveSecondsAndFailureAfterEight) {
    ActionToast toast(announcer);
    toast.show("“Backup” finished", "No output", false);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_GT(toast.pendingHide(), 4900ms);
    EXPECT_LE(toast.pendingHide(), 5000ms);

    toast.show("“Backup” failed (exit code 1)", "disk full", true);
    EXPECT_GT(toast.pendingHide(), 7900ms);
    EXPECT_LE(toast.pendingHide(), 8000ms);
}

TEST_F(ActionToastTest, HidesByItselfAndANewShowRestartsTheTime) {
    ActionToast toast(announcer, {200ms, 400ms});
    toast.show("first", "", false);
    QTest::qWait(120);
    toast.show("second", "", false); // replaces the first and counts its own time
    QTest::qWait(120);
    EXPECT_TRUE(toast.isVisible()) << "the first toast's timer must not hide the second";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast.isVisible(); }, 5000));
    EXPECT_EQ(toast.pendingHide(), 0ms);
}

TEST_F(ActionToastTest, ClickHidesAtOnceAndTheTimerDoesNothingLater) {
    ActionToast toast(announcer, {300ms, 300ms});
    toast.show("Done", "details", false);
    QTest::mouseClick(toast.window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(toast.isVisible());
    EXPECT_EQ(toast.pendingHide(), 0ms);

    // A click on the detail text hides it as well.
    toast.show("Again", "some output", false);
    EXPECT_TRUE(toast.isVisible());
    QTest::mouseClick(detailLabel(toast), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(toast.isVisible());
    QTest::qWait(400);
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(ActionToastTest, AnnouncesTitleAndDetailAtHighPriority) {
    ActionToast toast(announcer);
    toast.show("Done", "", false);
    toast.show("Failed", "why", true);
    ASSERT_EQ(announcer->heard.size(), 2u);
    EXPECT_EQ(announcer->heard[0].first, "Done. ");
    EXPECT_EQ(announcer->heard[1].first, "Failed. why");
    EXPECT_EQ(announcer->heard[1].second, AnnouncementPriority::high);
}

TEST_F(ActionToastTest, WidthStaysWithinItsLimitsAndLongDetailIsCutToFourLines) {
    ActionToast toast(nullptr);
    toast.show("Ok", "", false);
    EXPECT_EQ(toast.window()->width(), ActionToast::minimumWidth);
    EXPECT_FALSE(detailLabel(toast)->isVisible());

    std::string longDetail;
    for (int i = 0; i < 60; ++i)
        longDetail += "line " + std::to_string(i) + " of a very long output ";
    toast.show(std::string(300, 'T'), longDetail, true);
    EXPECT_EQ(toast.window()->width(), ActionToast::maximumWidth);
    const QString shown = detailLabel(toast)->text();
    EXPECT_EQ(shown.count('\n'), ActionToast::detailLines - 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(titleText(toast).count('\n'), ActionToast::titleLines - 1);
}

TEST_F(ActionToastTest, ShowsCentredNearTheTopOfTheScreenWithoutTakingFocus) {
    ActionToast toast(nullptr);
    toast.show("Centred", "", false);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = toast.window()->geometry();
    EXPECT_NEAR(frame.center().x(), visible.center().x(), 1);
    EXPECT_EQ(frame.top(), visible.top() + 24);
    EXPECT_TRUE(toast.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(toast.window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_NE(QApplication::activeWindow(), toast.window());
}

// A window the program just opened stays whole: the card moves to the bottom when the top
// would cover it, then to a corner, and beside a window as tall as the screen it is made
// narrower (and taller) to fit the strip left free.
TEST(ActionToastPlacementTest, TheCardLeavesTheProgramsWindowsWhole) {
    const QRect screen(0, 0, 1280, 800);
    // A card that wants 400 pixels and, narrower, takes as many more lines as it needs.
    auto sizeFor = [](int widest) {
        const int width = std::min(400, widest);
        return QSize(width, 80 * 400 / width);
    };
    const QSize card(400, 80);
    const QRect top({440, 24}, card), bottom({440, 800 - 24 - 80}, card),
        topRight({1280 - 24 - 400, 24}, card);
    // The setup window of 640 × 760 in the middle of the screen, with room for its title bar.
    const QRect setup(320, 20 - 40, 640, 760 + 40);
    const int beside = 1280 - 24 - 12 - 960;
    struct Case {
        const char* name;
        std::vector<QRect> windows;
        QRect expected;
    } cases[] = {
        {"no window", {}, top},
        {"a window in the middle", {QRect(340, 200, 600, 400)}, top},
        {"a setup window reaching the top", {QRect(340, 60, 600, 600)}, bottom},
        {"a window beside the card", {QRect(0, 0, 300, 800)}, top},
        {"a window as tall as the screen: the top-right corner is free",
         {QRect(340, 30, 500, 760)},
         topRight},
        {"the setup window: a narrower card beside it",
         {setup},
         QRect({1280 - 24 - beside, 24}, QSize(beside, 80 * 400 / beside))},
        {"more room on the left", {QRect(400, 0, 640, 800)}, QRect({24, 24}, QSize(364, 80 * 400 / 364))},
        {"no strip wide enough: the corner that covers least", {QRect(200, 10, 880, 790)}, topRight},
    };
    for (const Case& c : cases) {
        const QRect place = ActionToast::placement(screen, sizeFor, c.windows);
        EXPECT_EQ(place, c.expected) << c.name;
        if (c.expected.width() < card.width())
            for (const QRect& window : c.windows)
                EXPECT_FALSE(place.intersects(window)) << c.name;
    }
}

// On a laptop's 1366 × 768 screen the setup window, as tall as the screen has room for, leaves
// a strip beside it wide enough for a narrower card. At 1024 × 768 and 800 × 600 its strips are
// narrower than a card and every place covers it: no place leaves it whole (the program shows
// the notice once setup is closed), though a card that must show still finds the place that
// covers least.
TEST(ActionToastPlacementTest, BesideTheSetupWindowOnlyWhereTheScreenHasRoom) {
    auto sizeFor = [](int widest) {
        const int width = std::min(400, widest);
        return QSize(width, 80 * 400 / width);
    };
    const struct {
        const char* name;
        QSize screen;
        bool beside;
    } cases[] = {
        {"1366 × 768", {1366, 768}, true},
        {"1280 × 800", {1280, 800}, true},
        {"1024 × 768", {1024, 768}, false},
        {"800 × 600", {800, 600}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A panel of 28 pixels at the foot of the screen, and the setup window as the window host
        // makes it: fitted to the rest and centred, with room for its title bar.
        const QRect available(QPoint(0, 0), c.screen - QSize(0, 28));
        const QSize size = WindowFit::size({640, 760}, available, WindowFit::guessedFrame);
        const QRect frame(WindowFit::centred(size, available, WindowFit::guessedFrame),
                          size.grownBy(WindowFit::guessedFrame));
        const std::vector<QRect> windows{frame.adjusted(0, -40, 0, 40)};
        const std::optional<QRect> place = ActionToast::placeBeside(available, sizeFor, windows);
        EXPECT_EQ(place.has_value(), c.beside);
        if (place) {
            EXPECT_FALSE(place->intersects(frame));
            EXPECT_TRUE(available.contains(*place));
            EXPECT_GE(place->width(), ActionToast::minimumWidth);
        }
        EXPECT_TRUE(available.contains(ActionToast::placement(available, sizeFor, windows)));
    }
}

// A path in a notice (where a file as it was is kept) breaks only after one of its "/", so no
// name in it is cut, at whatever width the card has; the sentence around it breaks at its
// spaces. Selected, the wrapped lines copy as the text was written.
TEST(ActionToastTextTest, APathWrapsAfterItsSlashesAndCopiesAsWritten) {
    testing::qtTestApp();
    const QString path = QStringLiteral(
        "~/Projects/website-redesign-2024/quarterly-report-drafts/defaults.json.damaged-20260101T000000Z");
    const QString text = QStringLiteral("They start from the defaults. The file as it was is kept at ") +
                         path + QStringLiteral(".");
    QFont font;
    font.setPixelSize(12);
    const QStringList names = path.split(QLatin1Char('/'));
    for (int width = 280; width <= 440; width += 4) {
        SCOPED_TRACE(width);
        const QString shown = TextLines::wrapped(text, font, width, 20);
        ASSERT_FALSE(shown.endsWith(QChar(0x2026))) << "the whole text is shown";
        for (qsizetype at = shown.indexOf(QLatin1Char('\n')); at >= 0;
             at = shown.indexOf(QLatin1Char('\n'), at + 1)) {
            const QString before = TextLines::copied(text, shown, 0, at);
            ASSERT_TRUE(text.startsWith(before)) << before.toStdString();
            const QChar next = text.at(before.size());
            EXPECT_TRUE(next == QLatin1Char(' ') || before.endsWith(QLatin1Char('/')))
                << "a line ends inside a word: " << shown.toStdString();
        }
        for (const QString& name : names)
            EXPECT_TRUE(shown.contains(name)) << name.toStdString() << " is cut in " << shown.toStdString();
        EXPECT_EQ(TextLines::copied(text, shown, 0, shown.size()), text);
        const qsizetype from = shown.indexOf(QLatin1Char('~'));
        const qsizetype to = shown.lastIndexOf(QLatin1Char('Z')) + 1;
        EXPECT_EQ(TextLines::copied(text, shown, from, to - from), path);
    }
    // A text cut short: its "…" stands for the rest, so a selection through it copies all of it.
    const QString cut = TextLines::wrapped(text, font, 160, 2);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(TextLines::copied(text, cut, 0, cut.size()), text);
}

// The lines Qt's own wrapping (a label's) gives `text` at `width`.
QStringList qtLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A folder in a sentence ("the folder /proc.") and a key combination in a title ("Alt+スペース")
// break as the rule says, in the toasts' own wrapping and in a label's (with the text held
// together): never after a lone leading "/", which reads as the root folder, never inside a
// key's name.
TEST(ActionToastTextTest, NoLineEndsInALoneLeadingSlashOrInsideAKeyName) {
    testing::qtTestApp();
    QFont font;
    font.setPixelSize(12);
    struct Case {
        QString text;
        QString whole; // a part that no line break may cut
    };
    const std::vector<Case> cases{
        {QStringLiteral("Tarvello cannot write to the folder /proc. Choose another folder."),
         QStringLiteral("/proc.")},
        {QStringLiteral("Tarvello cannot write to the folder \u201C/proc\u201D. Choose another folder."),
         QStringLiteral("/proc")},
        {QString::fromUtf8("ショートカットを使用できません: Alt+スペース"), QString::fromUtf8("スペース")},
        {QString::fromUtf8("Tarvello はフォルダ /proc に書き込めません。"), QStringLiteral("/proc")},
    };
    for (const Case& c : cases) {
        // From the narrowest card or dialog text on.
        for (int width = 120; width <= 360; width += 2) {
            SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(width));
            const QStringList own = TextLines::wrapped(c.text, font, width, 20).split(QLatin1Char('\n'));
            const QStringList qt = qtLines(TextLines::heldTogether(c.text), font, width);
            for (const QStringList& lines : {own, qt}) {
                for (const QString& line : lines) {
                    EXPECT_FALSE(line == QStringLiteral("/") || line.endsWith(QStringLiteral(" /")) ||
                                 line.endsWith(QStringLiteral("\u201C/")))
                        << "a lone \"/\" ends a line: " << lines.join(QStringLiteral(" | ")).toStdString();
                }
                // Where a line has room for the part, the part stands whole on one line.
                if (QFontMetrics(font).horizontalAdvance(c.whole) < width / 2) {
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                        return line.contains(c.whole);
                    })) << lines.join(QStringLiteral(" | ")).toStdString();
                }
            }
            EXPECT_EQ(qtLines(TextLines::heldTogether(c.text), font, 100000).join(QString()), c.text)
                << "held together, the text reads as written";
        }
    }
}

} // namespace
} // namespace tarvello
