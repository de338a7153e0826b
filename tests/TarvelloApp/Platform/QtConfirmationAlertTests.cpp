// The question before an action that cannot be undone: Return and Escape cancel, going ahead
// takes a click or Tab to the button.

#include "Platform/QtConfirmationAlert.h"

#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "Shell/WindowHost.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

struct Outcome {
    bool confirmed = false;
    std::string defaultButton;
    int detailLines = 0; // the lines the detail text takes in the open alert
    QString title, detail; // the texts of the open alert's labels
    QFont detailFont;
};

// Asks, and once the alert is open presses `keys` on whatever has the focus in it (or clicks
// the confirming button when `keys` is empty).
Outcome answer(const std::vector<Qt::Key>& keys,
               const SystemCommands::Confirmation& question = {"Empty the Trash?", "This cannot be undone.",
                                                               "Empty Trash"}) {
    Outcome outcome;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        if (box->defaultButton()) outcome.defaultButton = box->defaultButton()->text().toStdString();
        if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            outcome.detailLines = detail->height() / detail->fontMetrics().lineSpacing();
            outcome.detail = detail->text();
            outcome.detailFont = detail->font();
        }
        if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            outcome.title = title->text();
        if (keys.empty()) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QString::fromStdString(question.button)) button->click();
        }
        for (const Qt::Key key : keys) {
            if (!box) break;
            QWidget* target = box->focusWidget() ? box->focusWidget() : box.data();
            QTest::keyClick(target, key);
        }
        // A guard against a hang: an alert still open is cancelled.
        QTimer::singleShot(2000, [box] {
            if (box) box->reject();
        });
    });
    poll.start();
    outcome.confirmed = QtConfirmationAlert().ask(question);
    return outcome;
}

TEST(QtConfirmationAlertTest, ReturnAndEscapeCancelAndGoingAheadIsDeliberate) {
    testing::qtTestApp();
    l10n::setLanguage("en");
    const struct {
        const char* name;
        std::vector<Qt::Key> keys;
        bool confirmed;
    } cases[] = {
        {"Return", {Qt::Key_Return}, false},
        {"Enter", {Qt::Key_Enter}, false},
        {"Escape", {Qt::Key_Escape}, false},
        {"Tab, then Return", {Qt::Key_Tab, Qt::Key_Return}, true},
        {"a click", {}, true},
    };
    for (const auto& c : cases) {
        const Outcome outcome = answer(c.keys);
        EXPECT_EQ(outcome.confirmed, c.confirmed) << c.name;
        EXPECT_EQ(outcome.defaultButton, "Cancel") << c.name;
    }
}

// Two sentences of detail read on a few wide lines, not down a narrow column.
TEST(QtConfirmationAlertTest, TheAlertIsWideEnoughForItsDetail) {
    testing::qtTestApp();
    l10n::setLanguage("en");
    const SystemCommands::Confirmation logOut{
        "Log out now?",
        "Your apps will quit. Apps with unsaved changes may ask first. Anything not saved may be lost if an "
        "app does not answer.",
        "Log Out"};
    const Outcome outcome = answer({Qt::Key_Escape}, logOut);
    EXPECT_GE(outcome.detailLines, 1);
    EXPECT_LE(outcome.detailLines, 3);
}

// The last line of each paragraph of `text` as a label wraps it at `width`, without the word
// joiners drawn as nothing; empty when the paragraph takes one line.
QStringList lastLines(const QString& text, const QFont& font, int width) {
    QStringList last;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QString line;
        int count = 0;
        for (QTextLine made = layout.createLine(); made.isValid(); made = layout.createLine(), ++count) {
            made.setLineWidth(width);
            line = paragraph.mid(made.textStart(), made.textLength());
        }
        layout.endLayout();
        if (count > 1) last << line.remove(QChar(0x2060)).trimmed();
    }
    return last;
}

qsizetype characters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Chinese and Japanese break between any two characters: an alert of any width (a small screen
// makes them narrow) never leaves a character or two alone on a last line ("取。", "ん。"), in
// the questions before an action and in the program's other alerts.
TEST(QtConfirmationAlertTest, NoLastLineOfAChineseOrJapaneseAlertIsACharacterOrTwo) {
    testing::qtTestApp();
    for (const char* language : {"ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        std::vector<std::pair<QString, QFont>> shown;
        for (const char* id : {"restart", "emptytrash"}) {
            const Outcome outcome = answer({Qt::Key_Escape}, *SystemCommands::confirmation(id));
            shown.emplace_back(outcome.title, outcome.detailFont);
            shown.emplace_back(outcome.detail, outcome.detailFont);
        }
        const Outcome direct = answer({Qt::Key_Escape}, *SystemCommands::directConfirmation("logout"));
        shown.emplace_back(direct.detail, direct.detailFont);
        const auto box = WindowHost::alertBox(
            l10n::tr("Settings imported"),
            l10n::tr("The items in the Trash are deleted for good. This cannot be undone.") + "\n" +
                l10n::tr("Your apps will quit. An app with unsaved changes may ask about them first."));
        shown.emplace_back(box->informativeText(), direct.detailFont);
        for (const auto& [text, font] : shown) {
            ASSERT_FALSE(text.isEmpty()) << language;
            // The first width that leaves too little, if any.
            std::string alone;
            for (int width = 120; width <= 640 && alone.empty(); ++width)
                for (const QString& last : lastLines(text, font, width))
                    if (characters(last) < 3 && alone.empty())
                        alone = "at " + std::to_string(width) + ": \"" + last.toStdString() + "\"";
            EXPECT_EQ(alone, "") << language << ", alone on the last line of " << text.toStdString();
        }
    }
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
