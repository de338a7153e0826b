#include "Windows/FormParts.h"

#include "Localization/Localization.h"
#include "Panel/TextLines.h"
#include "Platform/OutsideText.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextBoundaryFinder>

namespace tarvello::FormParts {

namespace {

// A line break inside a run of text written without spaces.
const QString joinedBreak = QStringLiteral("\u200B\n");

void useSmallFont(QWidget* widget) {
    QFont font = widget->font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
}

} // namespace

QString text(const char* english) {
    return QString::fromStdString(l10n::tr(english));
}

QString wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    // Lines break where the text allows it: at a space (which the line break replaces), and
    // between the characters of scripts written without spaces, such as Japanese and Chinese
    // (marked with a zero-width space before the break, so that unwrapped() can undo it).
    QString result;
    QString line;
    auto endLine = [&] {
        if (line.endsWith(QLatin1Char(' '))) {
            line.chop(1);
            result += line + QLatin1Char('\n');
        } else {
            result += line + joinedBreak;
        }
    };
    // A word wider than a whole line (a long keyword or address) breaks between two of its
    // characters, as the ones written without spaces do, so that nothing beside it is pushed
    // out of view.
    auto breakLongWord = [&] {
        while (metrics.horizontalAdvance(line.trimmed()) > width) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
            qsizetype fits = finder.toNextBoundary(); // one character at least
            for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size();
                 at = finder.toNextBoundary()) {
                if (metrics.horizontalAdvance(line.left(at)) > width) break;
                fits = at;
            }
            if (fits <= 0 || fits >= line.size()) return;
            result += line.left(fits) + joinedBreak;
            line = line.mid(fits);
        }
    };
    // A path or a key combination in it breaks as it does in the notices.
    qsizetype start = 0;
    for (const qsizetype end : TextLines::lineEnds(text)) {
        const QString piece = text.mid(start, end - start);
        start = end;
        const QString longer = line + piece;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer.trimmed()) > width) {
            endLine();
            line = piece;
        } else {
            line = longer;
        }
        breakLongWord();
    }
    return result + line;
}

QString unwrapped(const QString& text) {
    QString result = text;
    return result.remove(joinedBreak).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QColor secondaryColour(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return QColor::fromRgbF(text.redF() * 0.6f + window.redF() * 0.4f,
                            text.greenF() * 0.6f + window.greenF() * 0.4f,
                            text.blueF() * 0.6f + window.blueF() * 0.4f);
}

void useSecondaryColour(QWidget* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColour(palette));
    label->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* parent) {
    // Captions and warnings carry names and messages from outside too: never read as markup.
    // A path in a caption ("/media") breaks as those in notices do, never after its leading "/".
    auto* label = OutsideText::plain(new QLabel(parent));
    label->setText(TextLines::heldTogether(text));
    label->setWordWrap(true);
    useSmallFont(label);
    useSecondaryColour(label);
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
    auto* label = OutsideText::plain(new QLabel(parent));
    label->setWordWrap(true);
    useSmallFont(label);
    useWarningColour(label);
    label->setVisible(false);
    return label;
}

void setWarning(QLabel* line, const QString& text) {
    line->setText(TextLines::heldTogether(text));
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
    // Room for the text in a font a tenth wider than ours (users' fonts differ) and a margin on
    // each side: the style's own padding is too thin for longer translations.
    const int text = QFontMetrics(made->font()).horizontalAdvance(title);
    made->setMinimumWidth(text + (text + 9) / 10 + 2 * buttonSidePadding);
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
