#include "Panel/TextLines.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace tarvello::TextLines {

QString wrapped(const QString& text, const QFont& font, int width, int maxLines) {
    if (text.isEmpty() || maxLines <= 0 || width <= 0) return QString();
    const QString flat = QString(text).replace(QChar('\r'), QChar('\n'));
    QStringList lines;
    bool cut = false;
    const QStringList paragraphs = flat.split(QChar('\n'));
    for (int p = 0; p < paragraphs.size() && !cut; ++p) {
        QTextLayout layout(paragraphs[p], font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool empty = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            empty = false;
            line.setLineWidth(width);
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            lines << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (empty) {
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            lines << QString();
        }
        if (lines.size() == maxLines && p + 1 < paragraphs.size()) cut = true;
    }
    if (cut && !lines.isEmpty()) {
        // More text follows the last line shown: it ends in an ellipsis, shortened until that fits.
        const QFontMetricsF metrics(font);
        const QString ellipsis(QChar(0x2026));
        QString last = lines.last();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
            last.chop(1);
        lines.last() = last.trimmed() + ellipsis;
    }
    return lines.join(QChar('\n'));
}

int naturalWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : QString(text).replace(QChar('\r'), QChar('\n')).split(QChar('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return static_cast<int>(std::ceil(widest));
}

} // namespace tarvello::TextLines
