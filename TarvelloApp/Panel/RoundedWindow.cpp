/*
 * Chooses once, in prepare, between see-through corners and a cut shape, and leaves the choice on
 * the window as a property that updateShape reads on each call. paintCard draws the same card in
 * both cases.
 */
#include "Panel/RoundedWindow.h"

#include "Platform/X11Compositing.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace tarvello::RoundedWindow {

void prepare(QWidget& window) {
    const bool translucent = X11Compositing::translucencyAvailable();
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setProperty("tarvelloShapeMask", !translucent);
}

void updateShape(QWidget& window, double radius) {
    if (!window.property("tarvelloShapeMask").toBool()) return;
    QBitmap mask(window.size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(window.rect()), radius, radius);
    // The painter has to let go of the bitmap before it is used as the mask.
    painter.end();
    window.setMask(mask);
}

void paintCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
               const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // The outline is centred on its path: for a width of 100 the path runs from 0.5 to 99.5, so
    // the stroke covers 0 to 100 and is not clipped.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(inner, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    painter.restore();
}

} // namespace tarvello::RoundedWindow
