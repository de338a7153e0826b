#include "Platform/AccessibleAnnouncer.h"

#include "Platform/OutsideText.h"

#include <QAccessible>
#include <QWidget>

namespace tarvello {

AccessibleAnnouncer::AccessibleAnnouncer(QObject* parent) : QObject(parent) {}

void AccessibleAnnouncer::setTarget(QWidget* target) {
    target_ = target;
}

QWidget* AccessibleAnnouncer::target() const {
    return target_.data();
}

void AccessibleAnnouncer::announce(const std::string& text, AnnouncementPriority priority) {
    // What is said holds names from outside: none turns the words around it.
    const QString spoken = OutsideText::lines(text);
    if (target_) {
        const bool same = target_->accessibleName() == spoken;
        target_->setAccessibleName(spoken);
        // The same text twice (two rows with one title) is still news to the listener.
        if (same && QAccessible::isActive()) {
            QAccessibleEvent event(target_.data(), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    emit announced(spoken, static_cast<int>(priority));
}

} // namespace tarvello
