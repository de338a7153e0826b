// How one row of the panel's list is drawn, on the offscreen platform.

#include "Panel/PanelRowDelegate.h"
#include "Panel/PanelRows.h"
#include "Panel/PanelView.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <optional>

namespace tarvello {
namespace {

// The rows of the image where the text column holds ink, as [first, last].
std::optional<std::pair<int, int>> inkRows(const QImage& image, int fromX) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                if (!rows) rows = std::make_pair(y, y);
                rows->second = y;
                break;
            }
    return rows;
}

// The title of a row without a subtitle sits level with the icon's centre; a row with a
// subtitle puts its title above the centre, its subtitle below.
TEST(PanelRowDelegateTest, ATitleWithoutSubtitleIsCentredBesideTheIcon) {
    testing::qtTestApp();
    PanelRows rows(RowIcons(Qt::blue, Qt::gray));
    rows.setRows({Suggestion{"hint-note", "Closest matches", "", Suggestion::Hint{}},
                  Suggestion{"sys-lock", "Lock Screen", "Locks the screen", Suggestion::System{"lock"}}});
    rows.setSelected(-1);
    const PanelRowDelegate delegate(PanelView::rowWidth());
    const QFont font = QApplication::font();
    const int height = PanelRowDelegate::rowHeight(font);
    const int textLeft =
        PanelRowDelegate::horizontalPadding + PanelRowDelegate::iconSize + PanelRowDelegate::iconSpacing;

    std::vector<std::pair<int, int>> ink;
    for (int row = 0; row < 2; ++row) {
        QImage image(PanelView::rowWidth(), height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = font;
        option.palette.setColor(QPalette::Text, Qt::black);
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, rows.index(row));
        }
        const auto found = inkRows(image, textLeft);
        ASSERT_TRUE(found.has_value()) << "row " << row << " drew no text";
        ink.push_back(*found);
    }
    const double centre = height / 2.0;
    const double titleCentre = (ink[0].first + ink[0].second) / 2.0;
    EXPECT_NEAR(titleCentre, centre, 2.5) << "ink from " << ink[0].first << " to " << ink[0].second;
    EXPECT_LT(ink[1].first, ink[0].first) << "with a subtitle the title starts higher";
    EXPECT_GT(ink[1].second, ink[0].second) << "and the subtitle reaches lower";
}

} // namespace
} // namespace tarvello
