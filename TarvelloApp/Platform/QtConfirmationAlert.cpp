#include "Platform/QtConfirmationAlert.h"

#include "Localization/Localization.h"
#include "Platform/OutsideText.h"
#include "Shell/WindowHost.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarvello {

bool QtConfirmationAlert::ask(const SystemCommands::Confirmation& confirmation) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    // The title may name an application or a window as it calls itself.
    OutsideText::setTexts(box, confirmation.title, confirmation.detail);
    QPushButton* confirm =
        box.addButton(QString::fromStdString(confirmation.button), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QString::fromStdString(l10n::tr("Cancel")), QMessageBox::RejectRole);
    // Every action asked about here cannot be undone: Return and Escape both cancel, going ahead
    // takes a click, or Tab to the button and Return.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    WindowHost::giveRoomForText(box);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace tarvello
