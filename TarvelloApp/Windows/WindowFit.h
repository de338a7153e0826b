#pragma once
// Keeps a window of a chosen size whole inside the free area of its screen (the screen less the
// desktop's panels), frame and title bar included: on a screen too small for it the window is
// made smaller (its content scrolls) and moved inside. Its size stays fixed otherwise, so the
// window manager offers no resizing. Main thread only.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tarvello::WindowFit {

// The room kept for the window manager's frame until the window's own frame is known (it is
// known only once the window shows with its frame): a title bar above and thin borders. A
// desktop without a window manager draws no frame and leaves this little room unused.
inline constexpr QMargins guessedFrame{4, 32, 4, 4};

// The size of a window that would be `preferred` on a screen whose free area is `available`,
// with `frame` drawn around it: `preferred`, made smaller where the frame would not fit.
QSize size(const QSize& preferred, const QRect& available, const QMargins& frame);

// Where the frame of a window of `size` goes to stand centred in `available` (its top left).
QPoint centred(const QSize& size, const QRect& available, const QMargins& frame);

// Where a frame standing at `frame` goes, moved as little as keeps it inside `available`
// (its top left; a frame larger than the area keeps the area's top left edges).
QPoint inside(const QRect& frame, const QRect& available);

// Gives `window` the fixed size `preferred`, or as much of it as its screen's free area has
// room for, and keeps it so while the window lives: when the window manager's frame becomes
// known, when the free area changes (a panel comes or goes) and whenever it moves out of it.
// `centre`: centred in the free area when it is first shown. Call before showing it.
void keep(QWidget& window, const QSize& preferred, bool centre);

} // namespace tarvello::WindowFit
