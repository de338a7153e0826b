#pragma once
// The look shared by the launcher panel and the toast: a frameless top-level window drawn as a
// rounded card. With translucency the corners are antialiased and see-through; without it
// (X11 with no compositing manager) the window is cut to its rounded shape by a mask.

class QPainter;
class QRectF;
class QWidget;
class QColor;

namespace tarvello::RoundedWindow {

// Makes `window` translucent when the desktop can show it; call before it is first shown.
void prepare(QWidget& window);
// Call from the window's resizeEvent: keeps the shape mask in step when one is needed.
void updateShape(QWidget& window, double radius);
// Fills and outlines the card.
void paintCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
               const QColor& border);

} // namespace tarvello::RoundedWindow
