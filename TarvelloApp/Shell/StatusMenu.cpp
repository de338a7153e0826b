#include "Shell/StatusMenu.h"

#include "Localization/Localization.h"
#include "Platform/OutsideText.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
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
    // The status and its notes may name folders and drives: each on one line, an "&" shown.
    const auto shown = [](const std::string& line) { return OutsideText::onButton(OutsideText::line(line)); };
    QAction* status = menu_->addAction(shown(actions_.statusLine ? actions_.statusLine() : ""));
    status->setEnabled(false);
    if (actions_.statusNotes) {
        for (const std::string& note : actions_.statusNotes())
            menu_->addAction(shown(note))->setEnabled(false);
    }
    menu_->addSeparator();
    if (actions_.setupUnfinished && actions_.setupUnfinished())
        add("Finish Setup\u2026", actions_.finishSetup);
    add("Open Tarvello", actions_.open);
    add("Clipboard History", actions_.clipboardHistory);
    menu_->addSeparator();
    add("About Tarvello", actions_.about);
    add("Settings\u2026", actions_.settings);
    // No update feed on this system: no "Check for Updates…" item.
    add("Quit Tarvello", actions_.quit);
}

QIcon StatusMenu::icon() {
    // The glyph on an 18-unit grid with the origin at the top left: a ring and a handle.
    const QColor glyph(0xf4, 0xf4, 0xf4);
    const QColor outline(0x1c, 0x1c, 0x1c);
    QIcon icon;
    for (const int size : {16, 18, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double unit = size / 18.0;
        painter.scale(unit, unit);
        QPainterPath shape;
        shape.addEllipse(QRectF(2.5, 2.5, 9, 9));
        shape.moveTo(10.5, 10.5);
        shape.lineTo(15.5, 15.5);
        // The outline first, wider, then the light glyph over it: one of the two always stands
        // out from the panel behind.
        painter.strokePath(shape, QPen(outline, 4.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(shape, QPen(glyph, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tarvello
