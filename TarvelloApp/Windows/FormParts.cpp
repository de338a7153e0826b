#include "Windows/FormParts.h"

#include "Localization/Localization.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace tarvello::FormParts {

namespace {

void useSmallFont(QWidget* widget) {
    QFont font = widget->font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
}

} // namespace

QString text(const char* english) {
    return QString::fromStdString(l10n::tr(english));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    useSmallFont(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
    return label;
}

void useWarningColour(QLabel* label) {
    QPalette palette = label->palette();
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    palette.setColor(QPalette::WindowText,
                     dark ? QColor(0xff, 0x9f, 0x0a) : QColor::fromRgbF(0.65f, 0.3f, 0.f));
    label->setPalette(palette);
}

QLabel* warningLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    useSmallFont(label);
    useWarningColour(label);
    label->setVisible(false);
    return label;
}

void setWarning(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

QPushButton* linkButton(const QString& title, QWidget* parent, bool destructive) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; color: %1; }")
            .arg(destructive ? QStringLiteral("#c01c28") : QStringLiteral("palette(link)")));
    return button;
}

QPushButton* button(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setAutoDefault(false);
    QObject::connect(made, &QPushButton::clicked, made, [action = std::move(action)] {
        if (action) action();
    });
    return made;
}

void markDestructive(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xc0, 0x1c, 0x28));
    button->setPalette(palette);
}

} // namespace tarvello::FormParts
