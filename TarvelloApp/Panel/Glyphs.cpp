/*
 * Draws small pictures with QPainter and wraps them as icons. paint() fits a square grid of 24
 * units into the target rectangle, then picks the helper that draws the glyph in grid units.
 * icon() gives the glyph and tint to a GlyphEngine, which comes back to paint() at whatever size
 * Qt requests. The helpers change pen and brush freely and rely on paint() to save and restore the
 * painter around them.
 */
#include "Panel/Glyphs.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tarvello::Glyphs {
namespace {

// Every glyph is drawn on a 24 × 24 grid and scaled to the rectangle.
constexpr double grid = 24.0;

// The width is in grid units and grows with the painter's scale: 1.7 drawn at 48 pixels becomes
// 3.4. Round caps reach half the width past each end point, so a line covers slightly more than
// its coordinates say.
QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawMagnifier(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.2, 6.2);
    // The handle starts about 6.5 units from the centre (4.6 on both axes), inside the ring's
    // stroke, which spans 5.1 to 7.3, so no gap shows.
    p.drawLine(QPointF(14.6, 14.6), QPointF(20.2, 20.2));
}

void drawCalculation(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 8.2, 10, 2.2), 1.1, 1.1);
    p.drawRoundedRect(QRectF(7, 13.6, 10, 2.2), 1.1, 1.1);
}

void drawGlobe(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    // At 4.5 units above the centre the circle is about 7.8 wide to either side and reaches x =
    // 4.2; the line ends at 4.6 and its cap runs into the rim.
    p.drawLine(QPointF(4.6, 7.5), QPointF(19.4, 7.5));
    p.drawLine(QPointF(4.6, 16.5), QPointF(19.4, 16.5));
}

void drawPage(QPainter& p, const QColor& c, bool lines) {
    QPainterPath page;
    page.moveTo(5, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(5, 21);
    page.closeSubpath();
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    if (lines) {
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
    }
}

void drawSnippet(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(3, 6), QPointF(15, 6));
    p.drawLine(QPointF(3, 11), QPointF(15, 11));
    // Shorter than the lines above, so that it stops before the disc, whose left edge is at 12.5.
    p.drawLine(QPointF(3, 16), QPointF(10, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(17.5, 16.5), 5, 5);
    p.setPen(strokePen(Qt::white, 1.8));
    p.drawLine(QPointF(17.5, 13.7), QPointF(17.5, 19.3));
    p.drawLine(QPointF(14.7, 16.5), QPointF(20.3, 16.5));
}

void drawClipboard(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4.5, 4.5, 15, 17), 2.5, 2.5);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(8.5, 2.5, 7, 4), 1.5, 1.5);
    p.drawLine(QPointF(8, 11.5), QPointF(16, 11.5));
    p.drawLine(QPointF(8, 15.5), QPointF(14, 15.5));
}

void drawTerminal(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 3.5, 20, 17), 3.5, 3.5);
    p.setPen(strokePen(Qt::white, 1.8));
    p.drawPolyline(QPolygonF({QPointF(6.5, 9), QPointF(9.5, 12), QPointF(6.5, 15)}));
    p.drawLine(QPointF(11.5, 15.5), QPointF(16.5, 15.5));
}

void drawScroll(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    QPainterPath scroll;
    scroll.moveTo(7, 4);
    scroll.lineTo(19, 4);
    scroll.quadTo(21, 4, 21, 6);
    scroll.lineTo(17, 6);
    scroll.lineTo(17, 18);
    scroll.quadTo(17, 21, 14, 21);
    scroll.lineTo(5, 21);
    scroll.quadTo(3, 21, 3, 18);
    scroll.lineTo(13, 18);
    scroll.lineTo(13, 6);
    scroll.quadTo(13, 4, 11, 4);
    // The path is left open: it ends at (11, 4), on the top edge it began with, so the outline
    // looks closed.
    p.drawPath(scroll);
    p.drawLine(QPointF(7, 4), QPointF(7, 18));
}

void drawLayers(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    QColor back = c;
    // Replaces the tint's own alpha. The back card goes first so that the front one covers the
    // overlap, from 7 to 17 on both axes.
    back.setAlphaF(0.45f);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(7, 2.5, 14.5, 14.5), 3.5, 3.5);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2.5, 7, 14.5, 14.5), 3.5, 3.5);
}

void drawInfo(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setPen(strokePen(c, 2.2));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 7.6), 1.3, 1.3);
}

void drawPower(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. From
    // 125° over 290° the arc ends at 415°, that is 55°, leaving a 70° gap centred on the top for
    // the bar.
    p.drawArc(QRectF(4, 4.5, 16, 16), 125 * 16, 290 * 16);
    p.drawLine(QPointF(12, 3), QPointF(12, 11.5));
}

void drawFolder(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    QColor tab = c.darker(115);
    p.setBrush(tab);
    QPainterPath back;
    back.addRoundedRect(QRectF(2, 4.5, 20, 15.5), 2.5, 2.5);
    p.drawPath(back);
    p.setBrush(c);
    QPainterPath front;
    // Starts 3.5 units below the back's top edge, so a strip of the darker back stays visible
    // above it.
    front.addRoundedRect(QRectF(2, 8, 20, 12), 2.5, 2.5);
    p.drawPath(front);
    QPainterPath label;
    label.moveTo(2, 7);
    label.lineTo(9, 7);
    label.lineTo(10.5, 4.5);
    label.lineTo(2, 4.5);
    label.closeSubpath();
    p.setBrush(tab);
    p.drawPath(label);
}

void drawApplication(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
    p.setBrush(Qt::white);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRoundedRect(QRectF(6.5 + col * 6, 6.5 + row * 6, 4.5, 4.5), 1.2, 1.2);
}

void drawSuccess(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0xb3, 0x4f));
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(strokePen(Qt::white, 2.4));
    p.drawPolyline(QPolygonF({QPointF(7.2, 12.4), QPointF(10.6, 15.6), QPointF(16.8, 8.8)}));
}

void drawFailure(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(12, 2.5);
    triangle.lineTo(22, 20.5);
    triangle.lineTo(2, 20.5);
    triangle.closeSubpath();
    // Edge and fill share a colour: the stroke's round joins are what round the triangle's
    // corners, and it adds 1.1 units outside the path.
    QPen edge(QColor(0xf0, 0x8a, 0x00), 2.2);
    edge.setJoinStyle(Qt::RoundJoin);
    p.setPen(edge);
    p.setBrush(QColor(0xf0, 0x8a, 0x00));
    p.drawPath(triangle);
    p.setPen(strokePen(Qt::white, 2.3));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 13.8));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 17.2), 1.35, 1.35);
}

class GlyphEngine final : public QIconEngine {
  public:
    GlyphEngine(Glyph glyph, QColor tint) : glyph_(glyph), tint_(tint) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor tint = tint_;
        // Sets the alpha to 0.4 rather than multiplying it. Success and failure take no tint, so
        // they look the same when disabled.
        if (mode == QIcon::Disabled) tint.setAlphaF(0.4f);
        // The namespace must be named here: inside the class, plain paint would find the member.
        Glyphs::paint(*painter, rect, glyph_, tint);
    }
    QIconEngine* clone() const override { return new GlyphEngine(glyph_, tint_); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, and the glyph leaves parts of it uncovered.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // A size of 16 × 16 at scale 2 is drawn on 32 × 32 pixels and, with the ratio set, still
        // takes 16 × 16 in layout.
        QPixmap result = pixmap(size * scale, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

  private:
    Glyph glyph_;
    QColor tint_;
};

} // namespace

void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& tint) {
    // The shorter side sets the scale and the square is centred: in a 48 × 32 rectangle at the
    // origin, side is 32, the shift is (8, 0) and one grid unit is 32 / 24, about 1.33 pixels.
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    // Without a default, a glyph added to the enum but not here draws nothing.
    switch (glyph) {
    case Glyph::magnifier:
        drawMagnifier(painter, tint);
        break;
    case Glyph::calculation:
        drawCalculation(painter, tint);
        break;
    case Glyph::globe:
        drawGlobe(painter, tint);
        break;
    case Glyph::snippet:
        drawSnippet(painter, tint);
        break;
    case Glyph::clipboard:
        drawClipboard(painter, tint);
        break;
    case Glyph::terminal:
        drawTerminal(painter, tint);
        break;
    case Glyph::scroll:
        drawScroll(painter, tint);
        break;
    case Glyph::layers:
        drawLayers(painter, tint);
        break;
    case Glyph::info:
        drawInfo(painter, tint);
        break;
    case Glyph::power:
        drawPower(painter, tint);
        break;
    case Glyph::document:
        drawPage(painter, tint, true);
        break;
    case Glyph::folder:
        drawFolder(painter, tint);
        break;
    case Glyph::application:
        drawApplication(painter, tint);
        break;
    case Glyph::success:
        drawSuccess(painter);
        break;
    case Glyph::failure:
        drawFailure(painter);
        break;
    }
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& tint) {
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new GlyphEngine(glyph, tint));
}

} // namespace tarvello::Glyphs
