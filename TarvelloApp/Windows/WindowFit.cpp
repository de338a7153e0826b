#include "Windows/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tarvello::WindowFit {

QSize size(const QSize& preferred, const QRect& available, const QMargins& frame) {
    return preferred.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

QPoint centred(const QSize& size, const QRect& available, const QMargins& frame) {
    const QSize whole = size.grownBy(frame);
    return inside(QRect(available.topLeft() + QPoint((available.width() - whole.width()) / 2,
                                                     (available.height() - whole.height()) / 2),
                        whole),
                  available);
}

QPoint inside(const QRect& frame, const QRect& available) {
    const int x =
        std::max(std::min(frame.x(), available.x() + available.width() - frame.width()), available.x());
    const int y =
        std::max(std::min(frame.y(), available.y() + available.height() - frame.height()), available.y());
    return {x, y};
}

namespace {

// Watches one window: its size follows its screen's free area and the frame the window manager
// drew, and a window found sticking out of that area is moved back inside.
class Keeper final : public QObject {
  public:
    Keeper(QWidget& window, const QSize& preferred, bool centre)
        : QObject(&window), window_(window), preferred_(preferred), centre_(centre) {
        window.installEventFilter(this);
        apply();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        switch (event->type()) {
        case QEvent::Show:
            corrections_ = 0;
            apply();
            break;
        // The frame is known once the window manager has put the window in it, which moves
        // the window (by its title bar) or shows it anew.
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ActivationChange:
        case QEvent::ScreenChangeInternal:
            apply();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    // The frame as the window manager drew it; none while it is not known.
    QMargins knownFrame() const {
        const QWindow* handle = window_.windowHandle();
        return handle ? handle->frameMargins() : QMargins();
    }

    void apply() {
        if (busy_) return;
        QScreen* screen = window_.screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        busy_ = true;
        watch(screen);
        fit(screen->availableGeometry());
        busy_ = false;
    }

    void watch(QScreen* screen) {
        if (watched_ == screen) return;
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        watched_ = screen;
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { apply(); });
    }

    void fit(const QRect& available) {
        const QMargins known = knownFrame();
        const QMargins margins = known.isNull() ? guessedFrame : known;
        const QSize fitted = size(preferred_, available, margins);
        if (window_.minimumSize() != fitted || window_.maximumSize() != fitted) window_.setFixedSize(fitted);
        // Before it is made, a window's position is that of its frame, wherever the window
        // manager puts the frame's top left.
        if (centre_ && !centred_) {
            centred_ = true;
            window_.move(centred(fitted, available, margins));
            return;
        }
        // Once the frame is known, the position is the frame's too; until then Qt does not
        // know where the frame will be, and neither does this.
        if (!window_.isVisible() || known.isNull()) return;
        const QRect frame(window_.pos(), fitted.grownBy(known));
        const QPoint to = inside(frame, available);
        // A window manager that puts the window back where it was is left to have its way.
        if (to != frame.topLeft() && corrections_ < 3) {
            ++corrections_;
            window_.move(to);
        }
    }

    QWidget& window_;
    const QSize preferred_;
    const bool centre_;
    bool centred_ = false;
    bool busy_ = false;
    int corrections_ = 0;
    QPointer<QScreen> watched_;
};

} // namespace

void keep(QWidget& window, const QSize& preferred, bool centre) {
    new Keeper(window, preferred, centre);
}

} // namespace tarvello::WindowFit
