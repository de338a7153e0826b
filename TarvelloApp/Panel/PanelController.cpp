#include "Panel/PanelController.h"

#include "Panel/Announcer.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Search/MainExecutor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tarvello {

PanelController::PanelController(std::shared_ptr<MainExecutor> main, std::shared_ptr<Announcer> announcer)
    : model_(std::make_unique<PanelModel>(std::move(main), std::move(announcer))) {}

PanelController::~PanelController() {
    model_->close = nullptr;
    panel_.reset(); // the view stops observing the model before the model goes
}

PanelView* PanelController::view() const {
    return panel_ ? panel_->view() : nullptr;
}

QPoint PanelController::placement(const QRect& visible, const QSize& size, int emptyHeight) {
    const int x = visible.x() + (visible.width() - size.width()) / 2;
    const int bottom =
        visible.top() + static_cast<int>(std::lround(visible.height() * topFraction)) + belowLine;
    // The top edge goes where an empty panel's goes, also when the panel opens with rows (a
    // prefill), so that the search field always appears in the same place. A panel too tall for
    // the space below moves up as far as needed, never above the visible area.
    int top = bottom - emptyHeight;
    if (top + size.height() > visible.top() + visible.height())
        top = visible.top() + visible.height() - size.height();
    return QPoint(x, std::max(visible.top(), top));
}

QScreen* PanelController::screenForPanel() {
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    if (QWindow* focused = QGuiApplication::focusWindow(); focused && focused->screen())
        return focused->screen();
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void PanelController::buildWindow() {
    if (panel_) return;
    panel_ = std::make_unique<PanelWindow>();
    panel_->setView(new PanelView(*model_));
    panel_->onDeactivated = [this] { hide(); };
    panel_->onGeometryChanged = [this] { keepPlace(); };
    model_->close = [this] { hide(); };
}

void PanelController::show(const std::optional<std::string>& prefill) {
    buildWindow();
    model_->reset();
    if (prefill) model_->setQuery(*prefill);

    QScreen* screen = screenForPanel();
    if (!screen) return;
    if (QWindow* handle = panel_->windowHandle(); handle && handle->screen() != screen)
        handle->setScreen(screen);
    // The panel keeps whole inside the screen's free area: its top edge goes higher only where a
    // few rows would not have room below it, and the list grows no lower than the area's bottom
    // edge (it scrolls).
    const QRect available = screen->availableGeometry();
    PanelView& view = *panel_->view();
    // Never wider than the free area (a small screen at a large scale), nor cut at its edges.
    view.setWidthRoom(available.width());
    const QPoint origin =
        placement(available, QSize(view.shownWidth(), view.smallestHeight()), view.emptyHeight());
    view.setRoom(available.top() + available.height() - origin.y());
    // Lay the content out now, so that the size is that of the rows about to show.
    panel_->layout()->activate();
    panel_->adjustSize();
    anchorTop_ = origin.y();
    anchorCentre_ = origin.x() + panel_->width() / 2;
    panel_->move(origin);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    panel_->view()->focusSearchField();
}

void PanelController::bringToFront() {
    if (!isVisible()) {
        show();
        return;
    }
    panel_->raise();
    panel_->activateWindow();
    panel_->view()->focusSearchField();
}

void PanelController::hide() {
    if (panel_) panel_->hide();
    model_->reset();
}

bool PanelController::isVisible() const {
    return panel_ && panel_->isVisible();
}

void PanelController::keepPlace() {
    if (!anchorTop_ || !anchorCentre_ || !panel_) return;
    const QRect frame = panel_->geometry();
    // The window grows and shrinks at its bottom edge, and stays centred where it was shown.
    const QPoint wanted(*anchorCentre_ - frame.width() / 2, *anchorTop_);
    if (frame.topLeft() != wanted) panel_->move(wanted);
}

} // namespace tarvello
