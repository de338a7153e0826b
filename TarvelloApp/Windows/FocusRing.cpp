#include "Windows/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace tarvello::FocusRing {

namespace {

const char* const ringName = "FocusRing";

// The ring of a scrolling page that has the focus itself (Page Down scrolls it): drawn inside
// the page, whose edges are the window's, where a ring around it would fall outside the window.
class InnerRing final : public QWidget {
  public:
    explicit InnerRing(QWidget& page) : QWidget(&page), page_(page) {
        setObjectName(QString::fromLatin1(ringName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        page.installEventFilter(this);
        setGeometry(page.rect());
        raise();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) setGeometry(page_.rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

  private:
    QWidget& page_;
};

QFocusFrame* makeRing(QWidget& window) {
    auto* ring = new QFocusFrame(&window);
    ring->setObjectName(QString::fromLatin1(ringName));
    // The frame is drawn in the window-text colour of its palette.
    QPalette palette = ring->palette();
    palette.setColor(QPalette::WindowText, window.palette().color(QPalette::Active, QPalette::Highlight));
    ring->setPalette(palette);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    return ring;
}

const char* const watcherName = "FocusRingWatcher";

// Follows the focus for one window. The focus moves while widgets are being destroyed (a dialog
// open over the window, a control the focus was in), and that calls this at once: so it touches
// only the rings it made, through guards, and the control that now has the focus with the
// controls it lies in. It never looks through the window's children, among which a dialog being
// destroyed is half taken apart.
class Watcher final : public QObject {
  public:
    explicit Watcher(QWidget& window) : QObject(&window), window_(&window) {
        setObjectName(QString::fromLatin1(watcherName));
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    }

    // A ring shown, else any ring made, else null.
    QWidget* ring() const {
        QWidget* found = nullptr;
        auto consider = [&found](QWidget* candidate) {
            if (candidate && (!found || candidate->isVisible())) found = candidate;
        };
        consider(ring_);
        for (const QPointer<InnerRing>& inner : inner_)
            consider(inner);
        return found;
    }

  private:
    void follow(QWidget* now) {
        hideInnerRings();
        const bool inWindow = window_ && now && now != window_ && now->window() == window_;
        // Qt marks a window once the keyboard moved its focus; the styles draw focus from then on.
        if (!inWindow || !window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
            if (ring_) ring_->setWidget(nullptr);
            return;
        }
        if (auto* page = qobject_cast<QAbstractScrollArea*>(now)) {
            if (ring_) ring_->setWidget(nullptr);
            InnerRing& inner = innerRing(*page);
            inner.raise();
            inner.show();
            return;
        }
        // The ring goes with the control's parent, which may be made again (list rows): it is
        // made anew when it went.
        if (!ring_) ring_ = makeRing(*window_);
        ring_->setWidget(now);
        // A scroll area shows a control that Tab reaches inside it, but not one that Shift+Tab
        // reaches from a button below it ("Done" back into the setup page).
        for (QWidget* above = now->parentWidget(); above && above != window_; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above); area && area->widget()->isAncestorOf(now)) {
                area->ensureWidgetVisible(now);
                break;
            }
    }

    void hideInnerRings() {
        for (const QPointer<InnerRing>& inner : inner_)
            if (inner) inner->hide();
    }

    // The inner ring of `page`, made the first time it is asked for.
    InnerRing& innerRing(QAbstractScrollArea& page) {
        inner_.erase(std::remove_if(inner_.begin(), inner_.end(), [](const auto& inner) { return !inner; }),
                     inner_.end());
        for (const QPointer<InnerRing>& inner : inner_)
            if (inner->parentWidget() == &page) return *inner;
        auto* made = new InnerRing(page);
        inner_.emplace_back(made);
        return *made;
    }

    QPointer<QWidget> window_;
    QPointer<QFocusFrame> ring_;
    std::vector<QPointer<InnerRing>> inner_;
};

} // namespace

void install(QWidget& window) {
    new Watcher(window);
}

QWidget* ring(const QWidget& window) {
    const auto* watcher = window.findChild<Watcher*>(QString::fromLatin1(watcherName), Qt::FindDirectChildrenOnly);
    return watcher ? watcher->ring() : nullptr;
}

} // namespace tarvello::FocusRing
