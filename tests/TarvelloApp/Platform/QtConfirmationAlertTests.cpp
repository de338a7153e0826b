// The question before an action that cannot be undone: Return and Escape cancel, going ahead
// takes a click or Tab to the button.

#include "Platform/QtConfirmationAlert.h"

#include "Localization/Localization.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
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
        if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            outcome.detailLines = detail->height() / detail->fontMetrics().lineSpacing();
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

} // namespace
} // namespace tarvello
