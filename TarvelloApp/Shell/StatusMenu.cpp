#include "Shell/StatusMenu.h"

#include "Localization/Localization.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tarvello {

namespace {

QString text(const char* english) { return QString::fromStdString(l10n::tr(english)); }

} // namespace

StatusMenu::StatusMenu(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>(icon())) {
    tray_->setToolTip(QStringLiteral("Tarvello"));
    tray_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusMenu::rebuild);
    // A plain click opens the same menu as the context click.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            rebuild();
            menu_->popup(QCursor::pos());
        }
    });
    rebuild();
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::setVisible(bool visible) { tray_->setVisible(visible); }

bool StatusMenu::isVisible() const { return tray_->isVisible(); }

void StatusMenu::rebuild() {
    menu_->clear();
    auto add = [this](const char* title, const std::function<void()>& action) {
        QAction* item = menu_->addAction(text(title));
        connect(item, &QAction::triggered, this, [action] {
            if (action) action();
        });
    };
    QAction* status = menu_->addAction(QString::fromStdString(actions_.statusLine ? actions_.statusLine() : ""));
    status->setEnabled(false);
    menu_->addSeparator();
    add("Open Tarvello", actions_.open);
    add("Clipboard History", actions_.clipboardHistory);
    menu_->addSeparator();
    add("About Tarvello", actions_.about);
    add("Settings\u2026", actions_.settings);
    // No update feed on this system: no "Check for Updates…" item.
    add("Quit Tarvello", actions_.quit);
}

QIcon StatusMenu::icon() {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = QApplication::palette().color(QPalette::WindowText);
    // The drawing's origin is the bottom left: y runs upwards.
    painter.setPen(QPen(ink, 2));
    painter.drawEllipse(QRectF(2.5, 18 - 6.5 - 9, 9, 9));
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10.5, 18 - 7.5), QPointF(15.5, 18 - 2.5));
    painter.end();
    return QIcon(pixmap);
}

} // namespace tarvello
