#pragma once
// Draws one row of the panel's result list: the icon in a 30-pixel frame, the title over the
// subtitle (cut in the middle when too long), on a rounded accent background when selected.

#include <QStyledItemDelegate>

namespace tarvello {

class PanelRowDelegate final : public QStyledItemDelegate {
  public:
    static constexpr int iconSize = 30;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 6;
    static constexpr int iconSpacing = 12;
    static constexpr int lineSpacing = 2;
    static constexpr double cornerRadius = 8;

    explicit PanelRowDelegate(QObject* parent = nullptr);

    static QFont titleFont(const QFont& base);
    static QFont subtitleFont(const QFont& base);
    // The height of every row.
    static int rowHeight(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tarvello
