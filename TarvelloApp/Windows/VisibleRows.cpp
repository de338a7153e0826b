#include "Windows/VisibleRows.h"

#include <QEvent>
#include <QFocusEvent>
#include <QScrollArea>

#include <algorithm>
#include <cstdint>

namespace tarvello {

VisibleRows::VisibleRows(QWidget* parent) : QWidget(parent) {
    setVisible(false);
}

void VisibleRows::setRows(Rows rows) {
    rows_ = std::move(rows);
    place(true);
}

bool VisibleRows::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        follow();
        place(false);
        break;
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Shown with its final style and font, a row may take another height than it did
        // when the list was made. (The list shows itself while it places its rows.)
        if (placing_) break;
        follow();
        rowHeight_ = 0;
        place(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VisibleRows::eventFilter(QObject* watched, QEvent* event) {
    // The list moved in the view (scrolled, or the form above it changed) or the view changed
    // its size: other rows are in view.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) place(false);
    return QWidget::eventFilter(watched, event);
}

void VisibleRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(false);
}

void VisibleRows::follow() {
    for (const QPointer<QWidget>& old : watched_) {
        if (old) old->removeEventFilter(this);
    }
    watched_.clear();
    scroll_ = nullptr;
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll_ = scroll;
            break;
        }
        above->installEventFilter(this);
        watched_.emplace_back(above);
    }
}

void VisibleRows::measure() {
    if (rowHeight_ > 0 || rows_.count == 0) return;
    QWidget* probe = rows_.make(0, this);
    rowHeight_ = std::max(1, probe->sizeHint().height());
    delete probe; // never shown
}

std::pair<std::size_t, std::size_t> VisibleRows::band() const {
    const auto count = static_cast<std::int64_t>(rows_.count);
    if (rows_.count <= wholeList) return {0, rows_.count};
    // The part of the list in view, in this widget's coordinates; without a scroll area, the
    // first screenful.
    std::int64_t top = 0;
    std::int64_t bottom = 800;
    if (scroll_ && scroll_->viewport()->isAncestorOf(this)) {
        QWidget* view = scroll_->viewport();
        top = mapFrom(view, QPoint(0, 0)).y();
        bottom = top + view->height();
    }
    const std::int64_t margin = (bottom - top) / 2;
    std::int64_t first = std::clamp<std::int64_t>((top - margin) / pitch(), 0, count);
    std::int64_t last = std::clamp<std::int64_t>((bottom + margin) / pitch() + 1, 0, count);
    // Out of view or nearly: the rows next to the view, as many as a small list has.
    const auto least = static_cast<std::int64_t>(wholeList);
    if (last - first < least) {
        const std::int64_t middle = (first + last) / 2;
        first = std::clamp<std::int64_t>(middle - least / 2, 0, count - least);
        last = first + least;
    }
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

VisibleRows::Made VisibleRows::make(std::size_t at, QString key) {
    Made row{std::move(key), rows_.make(at, this), {}};
    // Tab reaches the controls of a row through this list (in list order), not through the
    // window's chain, where rows made later would stand at its end.
    for (QWidget* child : row.widget->findChildren<QWidget*>()) {
        if (!(child->focusPolicy() & Qt::TabFocus)) continue;
        child->setFocusPolicy(Qt::FocusPolicy(child->focusPolicy() & ~Qt::TabFocus));
        row.stops.push_back(child);
    }
    return row;
}

void VisibleRows::discard(Made& row) {
    if (QWidget* focused = window()->focusWidget(); focused && row.widget->isAncestorOf(focused))
        focused->clearFocus();
    row.widget->hide();
    row.widget->deleteLater();
    row.widget = nullptr;
}

std::optional<std::size_t> VisibleRows::rowOf(const QWidget* widget) const {
    if (!widget) return std::nullopt;
    for (const auto& [at, row] : made_) {
        if (row.widget->isAncestorOf(widget)) return at;
    }
    return std::nullopt;
}

void VisibleRows::place(bool replaced) {
    // Setting its height may resize the list at once.
    if (placing_) return;
    placing_ = true;
    const std::size_t count = rows_.count;
    measure();
    QWidget* focused = window()->focusWidget();
    const std::optional<std::size_t> focusedAt = rowOf(focused);

    // The rows to make: the band, and the row with the focus with its neighbours.
    std::map<std::size_t, Made> old = std::move(made_);
    made_.clear();
    std::vector<std::size_t> wanted;
    const auto [first, last] = band();
    for (std::size_t at = first; at < last; ++at)
        wanted.push_back(at);
    std::optional<std::size_t> focusNow; // where the focused row stands in the list now
    if (focusedAt) {
        const Made& row = old.at(*focusedAt);
        // An entry added or removed before it moves it by one.
        for (std::size_t at : {*focusedAt, *focusedAt - 1, *focusedAt + 1}) {
            if (at >= count || (replaced && rows_.key(at) != row.key)) continue;
            focusNow = at;
            break;
        }
        const std::size_t centre = focusNow.value_or(std::min(*focusedAt, count ? count - 1 : 0));
        for (std::size_t at = centre == 0 ? 0 : centre - 1; at <= centre + 1 && at < count; ++at)
            wanted.push_back(at);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    for (std::size_t at : wanted) {
        if (!replaced) {
            if (auto kept = old.find(at); kept != old.end()) {
                made_.emplace(at, std::move(kept->second));
                old.erase(kept);
            } else {
                made_.emplace(at, make(at, rows_.key(at)));
            }
            continue;
        }
        QString key = rows_.key(at);
        const auto same =
            std::find_if(old.begin(), old.end(), [&](const auto& row) { return row.second.key == key; });
        if (same != old.end()) {
            made_.emplace(at, std::move(same->second));
            old.erase(same);
        } else {
            made_.emplace(at, make(at, std::move(key)));
        }
    }
    const auto total = std::min<std::int64_t>(std::int64_t(count) * pitch() - spacing, QWIDGETSIZE_MAX);
    if (count > 0) setFixedHeight(int(total));
    for (auto& [at, row] : made_) {
        row.widget->setGeometry(0, int(std::int64_t(at) * pitch()), width(), rowHeight_);
        row.widget->show();
    }

    // The focus was on a row that went away: it goes to the row that took its place, or past
    // the list when none is left, without scrolling the form.
    if (focusedAt && !focusNow) {
        if (count > 0) {
            const std::size_t at = std::min(*focusedAt, count - 1);
            Made& row = made_.at(at);
            if (!row.stops.empty()) row.stops.front()->setFocus(Qt::OtherFocusReason);
        } else {
            leave(true, false);
        }
    }
    for (auto& [at, row] : old)
        discard(row);
    setFocusPolicy(count > 0 ? Qt::TabFocus : Qt::NoFocus);
    setVisible(count > 0);
    placing_ = false;
}

void VisibleRows::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The list itself is only the place of its rows in the window's chain.
    if (rows_.count == 0) return;
    const bool back = event->reason() == Qt::BacktabFocusReason;
    focusRow(back ? rows_.count - 1 : 0, !back, event->reason());
}

bool VisibleRows::focusNextPrevChild(bool next) {
    QWidget* focused = window()->focusWidget();
    const std::optional<std::size_t> at = rowOf(focused);
    if (!at) return QWidget::focusNextPrevChild(next);
    const Made& row = made_.at(*at);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const auto stop = std::find(row.stops.begin(), row.stops.end(), focused);
    if (stop != row.stops.end()) {
        const auto beside = stop - row.stops.begin() + (next ? 1 : -1);
        if (beside >= 0 && beside < std::ptrdiff_t(row.stops.size())) {
            row.stops[std::size_t(beside)]->setFocus(reason);
            return true;
        }
    }
    if (next ? *at + 1 < rows_.count : *at > 0) return focusRow(next ? *at + 1 : *at - 1, next, reason);
    return leave(next, true);
}

bool VisibleRows::focusRow(std::size_t at, bool first, Qt::FocusReason reason) {
    auto row = made_.find(at);
    if (row == made_.end()) {
        row = made_.emplace(at, make(at, rows_.key(at))).first;
        row->second.widget->setGeometry(0, int(std::int64_t(at) * pitch()), width(), rowHeight_);
        row->second.widget->show();
    }
    const std::vector<QWidget*>& stops = row->second.stops;
    if (stops.empty()) return leave(first, true);
    QWidget* target = first ? stops.front() : stops.back();
    target->setFocus(reason);
    // Its neighbours are made before the form scrolls to it.
    place(false);
    reveal(target);
    return true;
}

bool VisibleRows::leave(bool next, bool scroll) {
    QWidget* candidate = this;
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == this || !candidate) return false;
        if (isAncestorOf(candidate) || candidate->window() != window()) continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() &&
            candidate->isVisibleTo(window()) && !candidate->focusProxy())
            break;
    }
    candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (scroll) reveal(candidate);
    return true;
}

void VisibleRows::reveal(QWidget* widget) {
    if (scroll_ && scroll_->widget() && scroll_->widget()->isAncestorOf(widget))
        scroll_->ensureWidgetVisible(widget);
}

} // namespace tarvello
