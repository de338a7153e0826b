#pragma once
// Draws one row of the panel's result list: the icon in a 30-pixel frame, the title over the
// subtitle, on a rounded accent background when selected. A file's subtitle (a path) is cut in
// the middle on one line; an answer's subtitle (the passage that answers) wraps onto two lines
// at most, cut at the end, so that the words that matched stay in sight. A row without a
// subtitle has its title centred beside the icon.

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
    static constexpr int answerLines = 2;

    // `rowWidth` is the width of a row while the list shows no scroll bar: the wrapping of
    // answers, and so the row heights, are measured at it.
    explicit PanelRowDelegate(int rowWidth, QObject* parent = nullptr);
    // A narrower or wider row (the panel on a narrow screen); the list lays its rows out again.
    void setRowWidth(int rowWidth) { rowWidth_ = rowWidth; }

    static QFont titleFont(const QFont& base);
    static QFont subtitleFont(const QFont& base);
    // The height of one line of a row's title and of its subtitle, as the fonts the texts are
    // drawn in need it: a text in Chinese or Japanese is drawn in a taller font than the panel's.
    struct LineHeights {
        int title = 0;
        int subtitle = 0;
    };
    static LineHeights lineHeights(const QModelIndex& index, const QFont& base);
    // The height of a row whose subtitle takes `subtitleLines` lines (one for every row but a
    // long answer), with lines as high as the panel's font needs (`lines`: as high as given).
    static int rowHeight(const QFont& base, int subtitleLines = 1);
    static int rowHeight(LineHeights lines, int subtitleLines = 1);
    // The height of the row at `index` in a row `rowWidth` wide.
    static int rowHeight(const QModelIndex& index, const QFont& base, int rowWidth);
    // The subtitle as drawn in a row `rowWidth` wide, its lines joined with "\n": an answer's in
    // at most `maxLines` lines wrapped at word boundaries and cut at the end, any other one line
    // cut in the middle.
    static QString shownSubtitle(const QModelIndex& index, const QFont& base, int rowWidth,
                                 int maxLines = answerLines);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int rowWidth_;
};

} // namespace tarvello
