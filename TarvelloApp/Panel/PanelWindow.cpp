#include "Panel/PanelWindow.h"

#include "Panel/PanelFocus.h"
#include "Panel/PanelView.h"
#include "Panel/RoundedWindow.h"
#include "Platform/X11WindowState.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvello {

PanelWindow::PanelWindow()
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("PanelWindow"));
    setWindowTitle(QStringLiteral("Tarvello"));
    RoundedWindow::prepare(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window is exactly as large as its content wants, growing and shrinking with the rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::setView(PanelView* view) {
    view_ = view;
    view->setParent(this);
    layout()->addWidget(view);
}

void PanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Base);
    if (testAttribute(Qt::WA_TranslucentBackground)) fill.setAlphaF(0.97f);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.18f);
    RoundedWindow::paintCard(painter, QRectF(rect()), cornerRadius, fill, border);
}

void PanelWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool active = isActiveWindow();
    if (active && !wasActive_) taken_.start();
    // Only a real loss of the focus hides the panel, not the moments before it first gets it.
    if (wasActive_ && !active && isVisible()) {
        const QWidget* now = QApplication::activeWindow();
        const auto since = std::chrono::milliseconds(taken_.isValid() ? taken_.elapsed() : 0);
        if (PanelFocus::onLoss(now && now != this, since) == PanelFocus::OnLoss::takeBack) {
            raise();
            activateWindow();
        } else if (onDeactivated) {
            onDeactivated();
        }
    }
    wasActive_ = active;
}

void PanelWindow::showEvent(QShowEvent* event) {
    // Sent before the window is mapped, every time: a tool window alone is still listed by
    // many task bars, and the window manager forgets the state while the window is hidden.
    X11WindowState::skipTaskbar(static_cast<std::uint32_t>(winId()));
    QWidget::showEvent(event);
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RoundedWindow::updateShape(*this, cornerRadius);
    if (onGeometryChanged) onGeometryChanged();
}

void PanelWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (onGeometryChanged) onGeometryChanged();
}

} // namespace tarvello
