#pragma once
// Announcements for screen readers. Qt 6.4 has no announcement event, so the text becomes
// the accessible name of a target widget (the panel's status line), which the accessibility
// bridge reports as a name change; the signal lets the view and tests follow along.
// Main thread only.

#include "Panel/Announcer.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tarvello {

class AccessibleAnnouncer : public QObject, public Announcer {
    Q_OBJECT

  public:
    explicit AccessibleAnnouncer(QObject* parent = nullptr);

    // The widget whose accessible name carries the announcements; may be null.
    void setTarget(QWidget* target);
    QWidget* target() const;

    void announce(const std::string& text, AnnouncementPriority priority) override;

  signals:
    // `priority` is an AnnouncementPriority.
    void announced(const QString& text, int priority);

  private:
    QPointer<QWidget> target_;
};

} // namespace tarvello
