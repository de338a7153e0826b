#include "Panel/PanelRowDelegate.h"

#include "Panel/PanelRows.h"
#include "Panel/TextLines.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvello {
namespace {

// The width left for the title and the subtitle in a row `rowWidth` wide.
int textWidth(int rowWidth) {
    using D = PanelRowDelegate;
    return std::max(0, rowWidth - 1 - 2 * D::horizontalPadding - D::iconSize - D::iconSpacing);
}

} // namespace

PanelRowDelegate::PanelRowDelegate(int rowWidth, QObject* parent)
    : QStyledItemDelegate(parent), rowWidth_(rowWidth) {}

QFont PanelRowDelegate::titleFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    return font;
}

QFont PanelRowDelegate::subtitleFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

PanelRowDelegate::LineHeights PanelRowDelegate::lineHeights(const QModelIndex& index, const QFont& base) {
    return {TextLines::lineHeight(index.data(Qt::DisplayRole).toString(), titleFont(base)),
            TextLines::lineHeight(index.data(PanelRows::SubtitleRole).toString(), subtitleFont(base))};
}

int PanelRowDelegate::rowHeight(const QFont& base, int subtitleLines) {
    return rowHeight(
        LineHeights{QFontMetrics(titleFont(base)).height(), QFontMetrics(subtitleFont(base)).height()},
        subtitleLines);
}

int PanelRowDelegate::rowHeight(LineHeights lines, int subtitleLines) {
    const int texts = lines.title + lineSpacing + std::max(1, subtitleLines) * lines.subtitle;
    return 2 * verticalPadding + std::max(iconSize, texts);
}

int PanelRowDelegate::rowHeight(const QModelIndex& index, const QFont& base, int rowWidth) {
    const LineHeights lines = lineHeights(index, base);
    if (!index.data(PanelRows::AnswerRole).toBool()) return rowHeight(lines);
    const auto count = shownSubtitle(index, base, rowWidth).count(QChar('\n')) + 1;
    return rowHeight(lines, static_cast<int>(count));
}

QString PanelRowDelegate::shownSubtitle(const QModelIndex& index, const QFont& base, int rowWidth,
                                        int maxLines) {
    const QString subtitle = index.data(PanelRows::SubtitleRole).toString();
    const QFont font = subtitleFont(base);
    const int width = textWidth(rowWidth);
    if (index.data(PanelRows::AnswerRole).toBool())
        return TextLines::wrapped(subtitle, font, width, maxLines);
    return QFontMetrics(font).elidedText(subtitle, Qt::ElideMiddle, width);
}

QSize PanelRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(option.rect.width(), rowHeight(index, option.font, rowWidth_));
}

void PanelRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect = QRectF(option.rect);
    const QPalette& palette = option.palette;

    if (index.data(PanelRows::SelectedRole).toBool()) {
        QColor accent = palette.color(QPalette::Highlight);
        accent.setAlphaF(0.22f);
        QPainterPath background;
        background.addRoundedRect(rect, cornerRadius, cornerRadius);
        painter->fillPath(background, accent);
    }

    const QRect iconRect(option.rect.left() + horizontalPadding,
                         option.rect.top() + (option.rect.height() - iconSize) / 2, iconSize, iconSize);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::On);

    const QFont title = titleFont(option.font);
    const QFont subtitle = subtitleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const LineHeights heights = lineHeights(index, option.font);
    const int textLeft = iconRect.right() + 1 + iconSpacing;
    const int width = textWidth(option.rect.width());
    // With a scroll bar the row is narrower than it was measured: an answer keeps to the lines
    // its height has room for.
    const int room = option.rect.height() >= rowHeight(heights, answerLines) ? answerLines : 1;
    const QString shown = shownSubtitle(index, option.font, option.rect.width(), room);
    const QStringList lines = shown.isEmpty() ? QStringList() : shown.split(QChar('\n'));
    const int textsHeight =
        heights.title + (lines.isEmpty() ? 0 : lineSpacing + int(lines.size()) * heights.subtitle);
    const int top = option.rect.top() + (option.rect.height() - textsHeight) / 2;

    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(textLeft, top, width, heights.title), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));

    QColor secondary = palette.color(QPalette::Text);
    secondary.setAlphaF(0.58f);
    painter->setFont(subtitle);
    painter->setPen(secondary);
    int lineTop = top + heights.title + lineSpacing;
    for (const QString& line : lines) {
        painter->drawText(QRect(textLeft, lineTop, width, heights.subtitle), Qt::AlignLeft | Qt::AlignVCenter,
                          line);
        lineTop += heights.subtitle;
    }
    painter->restore();
}

} // namespace tarvello
