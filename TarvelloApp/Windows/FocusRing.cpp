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

#include <memory>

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

// The inner ring of `page`, made the first time it is asked for.
InnerRing& innerRing(QAbstractScrollArea& page) {
    for (QObject* child : page.children())
        if (auto* ring = dynamic_cast<InnerRing*>(child)) return *ring;
    return *new InnerRing(page);
}

void hideInnerRings(QWidget& window) {
    for (auto* ring : window.findChildren<QWidget*>(QString::fromLatin1(ringName)))
        if (dynamic_cast<InnerRing*>(ring)) ring->hide();
}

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

} // namespace

void install(QWidget& window) {
    // The ring goes with the control's parent, which may be made again (list rows): it is
    // looked after through a guard and made anew when it went.
    auto ring = std::make_shared<QPointer<QFocusFrame>>();
    QPointer<QWidget> watched(&window);
    QObject::connect(qApp, &QApplication::focusChanged, &window, [watched, ring](QWidget*, QWidget* now) {
        const bool inWindow = watched && now && now != watched && now->window() == watched;
        // Qt marks a window once the keyboard moved its focus; the styles draw focus from then on.
        if (watched) hideInnerRings(*watched);
        if (!inWindow || !watched->testAttribute(Qt::WA_KeyboardFocusChange)) {
            if (*ring) (*ring)->setWidget(nullptr);
            return;
        }
        if (auto* page = qobject_cast<QAbstractScrollArea*>(now)) {
            if (*ring) (*ring)->setWidget(nullptr);
            InnerRing& inner = innerRing(*page);
            inner.raise();
            inner.show();
            return;
        }
        if (!*ring) *ring = makeRing(*watched);
        (*ring)->setWidget(now);
        // A scroll area shows a control that Tab reaches inside it, but not one that Shift+Tab
        // reaches from a button below it ("Done" back into the setup page).
        for (QWidget* above = now->parentWidget(); above && above != watched; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above); area && area->widget()->isAncestorOf(now)) {
                area->ensureWidgetVisible(now);
                break;
            }
    });
}

QWidget* ring(const QWidget& window) {
    QWidget* found = nullptr;
    for (auto* ring : window.findChildren<QWidget*>(QString::fromLatin1(ringName)))
        if (!found || ring->isVisible()) found = ring;
    return found;
}

} // namespace tarvello::FocusRing
