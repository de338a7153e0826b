#include "Panel/PanelRowDelegate.h"

#include "Panel/PanelRows.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvello {

PanelRowDelegate::PanelRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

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

int PanelRowDelegate::rowHeight(const QFont& base) {
    const int texts =
        QFontMetrics(titleFont(base)).height() + lineSpacing + QFontMetrics(subtitleFont(base)).height();
    return 2 * verticalPadding + std::max(iconSize, texts);
}

QSize PanelRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight(option.font));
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
    const QFontMetrics subtitleMetrics(subtitle);
    const int textLeft = iconRect.right() + 1 + iconSpacing;
    const int textWidth = std::max(0, option.rect.right() - horizontalPadding - textLeft);
    const int textsHeight = titleMetrics.height() + lineSpacing + subtitleMetrics.height();
    const int top = option.rect.top() + (option.rect.height() - textsHeight) / 2;

    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(
        QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));

    QColor secondary = palette.color(QPalette::Text);
    secondary.setAlphaF(0.58f);
    painter->setFont(subtitle);
    painter->setPen(secondary);
    painter->drawText(
        QRect(textLeft, top + titleMetrics.height() + lineSpacing, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(PanelRows::SubtitleRole).toString(), Qt::ElideMiddle,
                                   textWidth));
    painter->restore();
}

} // namespace tarvello
