#include "Platform/OutsideText.h"

#include "Panel/TextLines.h"
#include "Support/Text.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include <string>

namespace tarvello::OutsideText {

QString line(std::string_view text) {
    return QString::fromStdString(text::shownOnOneLine(text));
}

QString lines(std::string_view text) {
    return QString::fromStdString(text::shownAsLines(text));
}

QString onButton(const QString& shown) {
    QString literal = shown;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString toolTip(const QString& shown) {
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown) : shown;
}

QLabel* plain(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    return label;
}

void setTexts(QMessageBox& box, std::string_view title, std::string_view detail) {
    box.setTextFormat(Qt::PlainText);
    box.setText(TextLines::heldTogether(line(title)));
    box.setInformativeText(TextLines::heldTogether(lines(detail)));
    // The box makes its detail's label when it is given one, set to open links; its format
    // follows the box's only in some versions of Qt.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        plain(informative);
}

} // namespace tarvello::OutsideText
