// The tray icon must stand out from the panel it sits on, dark or light.

#include "Shell/StatusMenu.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvello {
namespace {

// How many pixels of the icon, drawn on `panel`, differ clearly from the panel itself.
int standingOut(const QPixmap& icon, const QColor& panel) {
    QImage image(icon.size(), QImage::Format_RGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon);
    painter.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(panel.rgb())) > 110) ++count;
    return count;
}

TEST(StatusMenuIcon, StandsOutOnDarkAndLightPanelsAtTheSizesTraysUse) {
    testing::qtTestApp();
    const QIcon icon = StatusMenu::icon();
    ASSERT_FALSE(icon.isNull());
    const std::vector<std::pair<QColor, const char*>> panels{
        {QColor(0x00, 0x00, 0x00), "black"},          {QColor(0x30, 0x30, 0x30), "dark grey"},
        {QColor(0x3c, 0x3f, 0x41), "dark blue-grey"}, {QColor(0xd6, 0xd6, 0xd6), "light grey"},
        {QColor(0xff, 0xff, 0xff), "white"},
    };
    for (const int size : {16, 22, 24, 32}) {
        const QPixmap pixmap = icon.pixmap(size, size);
        ASSERT_EQ(pixmap.width(), size);
        // At least a tenth of the glyph's box must stand out, so the magnifier is seen whole.
        const int enough = size * size / 10;
        for (const auto& [panel, name] : panels)
            EXPECT_GE(standingOut(pixmap, panel), enough) << size << " px on " << name;
    }
}

} // namespace
} // namespace tarvello
