#pragma once
// Draws where the keyboard is in a window: a ring in the highlight colour around the control
// that has the focus, once the keyboard has moved it (Tab, Shift+Tab or a shortcut) in that
// window, and a control in a scrolling page is scrolled into view. A scrolling page that has
// the focus itself (Page Down scrolls it) has its ring drawn inside its edges, which are the
// window's. The widget styles draw the
// focus faintly or not at all: Fusion marks a focused button as it marks the default one
// ("Done"), and a flat link-style button not at all. Main thread only.

class QWidget;

namespace tarvello::FocusRing {

// Follows the focus inside `window` for as long as the window lives.
void install(QWidget& window);

// The ring of `window`, or null before the keyboard moved the focus there.
QWidget* ring(const QWidget& window);

} // namespace tarvello::FocusRing
