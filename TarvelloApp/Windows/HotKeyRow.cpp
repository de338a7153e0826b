/*
 * Lets the user view, re-record and reset one hot key of the settings. Starting a recording puts
 * the row's event filter on the whole application, and key presses reach the filter before the
 * widgets they were meant for. A press is translated by RecordedKey, tried out with HotKeyRules
 * and, if accepted, written to the store. What the row shows is rebuilt by refresh() from the
 * store, `recording_` and `problem_`, both after the row's own actions and when the store signals
 * a change. Every way a recording can end goes through endRecording().
 */
#include "Windows/HotKeyRow.h"

#include "Keys/KeyNames.h"
#include "Localization/Localization.h"
#include "Panel/TextLines.h"
#include "Platform/OutsideText.h"
#include "Platform/XkbKeyboardLayout.h"
#include "Shell/SettingsStore.h"
#include "Windows/FormParts.h"
#include "Windows/RecordedKey.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace tarvello {

namespace {

RecordedKey::Press pressOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    RecordedKey::Press press;
    press.qtKey = event.key();
    press.control = held.testFlag(Qt::ControlModifier);
    press.alt = held.testFlag(Qt::AltModifier);
    press.shift = held.testFlag(Qt::ShiftModifier);
    press.meta = held.testFlag(Qt::MetaModifier);
    press.nativeScanCode = event.nativeScanCode();
    return press;
}

} // namespace

HotKeyRow::HotKeyRow(const QString& title, HotKeyRules::Slot slot, SettingsStore& store,
                     std::function<void(bool)> recordingChanged, QWidget* parent)
    : QWidget(parent), slot_(slot), store_(store), recordingChanged_(std::move(recordingChanged)),
      layout_(XkbKeyboardLayout::fromApplication()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(title, this));
    line->addStretch(1);
    shortcut_ = new QPushButton(this);
    // In a dialog, an auto-default button could be pressed by Return, which would start a
    // recording unasked.
    shortcut_->setAutoDefault(false);
    shortcut_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The button's own text is only the key, so the row's title goes into the name that a screen
    // reader announces.
    shortcut_->setAccessibleName(QString::fromStdString(l10n::trf("Shortcut for %@", {title.toStdString()})));
    line->addWidget(shortcut_);
    reset_ = FormParts::linkButton(FormParts::text("Reset"), this);
    line->addWidget(reset_);
    column->addLayout(line);
    message_ = OutsideText::plain(new QLabel(this));
    message_->setWordWrap(true);
    column->addWidget(message_);

    connect(shortcut_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    connect(reset_, &QPushButton::clicked, this, [this] { resetKey(); });
    connect(&store_, &SettingsStore::settingsChanged, this, [this] { refresh(); });
    connect(&store_, &SettingsStore::unavailableChanged, this, [this] { refresh(); });
    refresh();
}

HotKeyRow::~HotKeyRow() {
    // The store may be gone already (a window deleted later than its owner): only say that
    // recording ended.
    endRecording();
}

void HotKeyRow::start() {
    // The refusal of an earlier try goes away here, so cancelling this recording leaves no old
    // problem on show.
    problem_.clear();
    if (!recording_) {
        recording_ = true;
        if (recordingChanged_) recordingChanged_(true);
        qApp->installEventFilter(this);
    }
    refresh();
}

void HotKeyRow::stop() {
    endRecording();
    refresh();
}

void HotKeyRow::endRecording() {
    // Stopping, hiding and destroying the row all come here, often with no recording running; this
    // check keeps `recordingChanged_(false)` paired with an earlier true.
    if (!recording_) return;
    // Cleared before the callback, so that a callback leading back here returns at the check
    // above.
    recording_ = false;
    qApp->removeEventFilter(this);
    if (recordingChanged_) recordingChanged_(false);
}

void HotKeyRow::resetKey() {
    store_.update([this](TarvelloSettings& s) { HotKeyRules::resetHotKey(s, slot_); });
    problem_.clear();
    refresh();
}

bool HotKeyRow::inOwnWindow(const QObject* target) const {
    if (const auto* widget = qobject_cast<const QWidget*>(target)) return widget->window() == window();
    // Qt hands a key press to the window's handle before its widgets.
    if (const auto* handle = qobject_cast<const QWindow*>(target)) return handle == window()->windowHandle();
    // An object that is neither widget nor window counts as outside, so a key sent to it ends the
    // recording.
    return false;
}

bool HotKeyRow::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && !inOwnWindow(watched)) {
        // A key for another window (a message or a dialog that opened meanwhile) ends the
        // recording and goes where it was going.
        stop();
        return false;
    }
    // Qt asks with this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary KeyPress, which this filter then reads below.
    if (type == QEvent::ShortcutOverride) {
        // No shortcut of the application fires while a shortcut is being recorded.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto outcome = RecordedKey::read(pressOf(*static_cast<QKeyEvent*>(event)));
    // An ignored press is swallowed and the recording goes on; any other outcome reaches stop()
    // below. One that holds no key changes neither the settings nor `problem_`.
    if (std::holds_alternative<RecordedKey::Ignore>(outcome)) return true;
    if (const auto* key = std::get_if<TarvelloSettings::HotKey>(&outcome)) {
        // The rules are tried on a copy, so a refused key leaves the stored settings untouched.
        TarvelloSettings probe = store_.settings();
        const auto refused = HotKeyRules::assign(probe, *key, slot_);
        if (refused) {
            // Set before stop(), whose refresh() then shows it under the row.
            problem_ = QString::fromStdString(HotKeyRules::message(*refused));
        } else {
            // The change below captures key and slot by value, so it does not depend on this
            // function's locals.
            problem_.clear();
            // Made on the record in force when it is made (after an import being saved, on it).
            store_.update(
                [key = *key, slot = slot_](TarvelloSettings& s) { HotKeyRules::assign(s, key, slot); });
        }
    }
    stop();
    return true;
}

// A hidden row that went on recording would keep swallowing the keys of its window.
void HotKeyRow::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void HotKeyRow::refresh() {
    const TarvelloSettings& settings = store_.settings();
    const auto key = HotKeyRules::hotKey(settings, slot_);
    shortcut_->setText(
        recording_ ? FormParts::text("Press keys\u2026")
                   // A key of the layout may be named "&".
                   : OutsideText::onButton(QString::fromStdString(KeyNames::describe(key, layout_.get()))));
    // Default-constructed settings supply the slot's default to compare with.
    reset_->setVisible(key != HotKeyRules::hotKey(TarvelloSettings(), slot_));

    // At most one message is shown: a refused key comes before the unavailable warning, and that
    // before the rules' note. Only the note takes the secondary colour. With no message, `warning`
    // stays true, but the line is hidden.
    QString line;
    bool warning = true;
    if (!problem_.isEmpty()) {
        line = problem_;
    } else if (store_.unavailable().count(static_cast<int>(slot_))) {
        line = FormParts::text(
            "Another app already uses this shortcut, so it does not work. Choose a different one.");
    } else if (const auto note = HotKeyRules::note(key)) {
        line = QString::fromStdString(*note);
        warning = false;
    }
    // A key combination in the line ("Alt+Space") is not cut inside a key's name.
    message_->setText(TextLines::heldTogether(line));
    message_->setVisible(!line.isEmpty());
    if (warning) {
        FormParts::useWarningColour(message_);
    } else {
        FormParts::useSecondaryColour(message_);
    }
}

} // namespace tarvello
