#include "Windows/FocusRing.h"

#include <QApplication>
#include <QFocusFrame>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>

namespace tarvello::FocusRing {

namespace {

const char* const ringName = "FocusRing";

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
        if (!inWindow || !watched->testAttribute(Qt::WA_KeyboardFocusChange)) {
            if (*ring) (*ring)->setWidget(nullptr);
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
    return window.findChild<QFocusFrame*>(QString::fromLatin1(ringName));
}

} // namespace tarvello::FocusRing
