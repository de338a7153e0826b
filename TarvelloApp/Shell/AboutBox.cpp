/*
 * Stacks a name and version line, the credits and an OK button in one column, then derives the
 * minimum width from the title. The widgets are children of the dialog, so Qt deletes them with
 * it.
 */
#include "Shell/AboutBox.h"

#include "Localization/Localization.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvello {

AboutBox::AboutBox(const std::string& credits, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromStdString(l10n::tr("About Tarvello")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);

    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("AboutName"));
    name->setTextFormat(Qt::RichText);
    name->setAlignment(Qt::AlignHCenter);
    // The label reads rich text, so the version is escaped to show a "<" in it as a character.
    name->setText(
        QStringLiteral("<b>Tarvello</b> %1").arg(QCoreApplication::applicationVersion().toHtmlEscaped()));
    layout->addWidget(name);

    auto* creditsLabel = new QLabel(this);
    creditsLabel->setObjectName(QStringLiteral("AboutCredits"));
    creditsLabel->setTextFormat(Qt::RichText);
    creditsLabel->setAlignment(Qt::AlignHCenter);
    creditsLabel->setWordWrap(true);
    // Inserted as markup, so any plain text in the credits must be escaped by whoever makes them.
    creditsLabel->setText(QString::fromStdString(credits));
    layout->addWidget(creditsLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(l10n::tr("OK")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Has to follow setWindowTitle(), because the width is measured from the title already set.
    setMinimumWidth(widthForTitle());
}

int AboutBox::widthForTitle() const {
    // Window managers draw titles in a bold font of about the application's size.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(windowTitle());
    // A title 140 pixels wide needs 300 and gets 360; one of 230 gets 390.
    return std::max(narrowest, title + titleBarExtras);
}

} // namespace tarvello
