/*
 * A checkbox whose mark follows the answer to a change rather than the click. A click goes to
 * setOn, which calls the login callback, writes its answer back to the box and then fills or
 * empties the warning line.
 */
#include "Windows/LoginSwitch.h"

#include "Platform/OutsideText.h"
#include "Windows/FormParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvello {

LoginSwitch::LoginSwitch(const QString& title, Login login, QWidget* parent)
    : QWidget(parent), login_(std::move(login)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    box_ = new QCheckBox(title, this);
    box_->setChecked(login_.isEnabled && login_.isEnabled());
    note_ = FormParts::warningLine(this);
    column->addWidget(box_);
    column->addWidget(note_);
    // clicked comes from the user and not from setChecked, so the write-back in setOn cannot call
    // setOn again.
    connect(box_, &QCheckBox::clicked, this, [this](bool on) { setOn(on); });
}

QString LoginSwitch::note() const {
    return note_->text();
}

void LoginSwitch::setOn(bool on) {
    const bool now = login_.set ? login_.set(on) : false;
    {
        const QSignalBlocker quiet(box_);
        box_->setChecked(now);
    }
    const bool refused = on && !now;
    FormParts::setWarning(note_, refused && login_.note ? OutsideText::line(login_.note()) : QString());
}

} // namespace tarvello
