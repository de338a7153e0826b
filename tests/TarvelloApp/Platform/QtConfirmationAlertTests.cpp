// The question before an action that cannot be undone: Return and Escape cancel, going ahead
// takes a click or Tab to the button.

#include "Platform/QtConfirmationAlert.h"

#include "Localization/Localization.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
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
};

// Asks, and once the alert is open presses `keys` on whatever has the focus in it (or clicks
// the confirming button when `keys` is empty).
Outcome answer(const std::vector<Qt::Key>& keys) {
    const SystemCommands::Confirmation question{"Empty the Trash?", "This cannot be undone.", "Empty Trash"};
    Outcome outcome;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        if (box->defaultButton()) outcome.defaultButton = box->defaultButton()->text().toStdString();
        if (keys.empty()) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("Empty Trash")) button->click();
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

} // namespace
} // namespace tarvello
