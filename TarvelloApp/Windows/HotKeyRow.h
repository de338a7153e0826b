#pragma once
// The row through which the user changes one of the two global hot keys: the title, the
// current shortcut on a button, and "Reset" while the key is not the slot's default. A click
// on the button records the next key press: Escape cancels; any other key is checked with the
// hot-key rules and, when they allow it, stored at once in the settings store. While it
// records, the row takes every key press of its window (Return does not reach the window's
// default button), and a key for another window (a message that opened meanwhile) ends the
// recording and goes on to that window. It tells `recordingChanged` true when recording starts
// and false exactly once when it ends, so that the global grabs are released meanwhile. Main
// thread only.

#ifndef Q_MOC_RUN
#include "Keys/HotKeyRules.h"
#endif

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace tarvello {

class KeyboardLayout;
class SettingsStore;

class HotKeyRow : public QWidget {
    Q_OBJECT

  public:
    HotKeyRow(const QString& title, HotKeyRules::Slot slot, SettingsStore& store,
              std::function<void(bool recording)> recordingChanged, QWidget* parent = nullptr);
    ~HotKeyRow() override;

    bool isRecording() const { return recording_; }
    // The message of the last refused shortcut; empty when there is none.
    QString problem() const { return problem_; }
    QPushButton* shortcutButton() const { return shortcut_; }
    QPushButton* resetButton() const { return reset_; }
    // The line under the row: the problem, the unavailable warning or the rules' note.
    QLabel* messageLine() const { return message_; }

    void start();
    void stop();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();
    void resetKey();
    void endRecording();
    // Whether a key event for `target` is meant for this row's window.
    bool inOwnWindow(const QObject* target) const;

    HotKeyRules::Slot slot_;
    SettingsStore& store_;
    std::function<void(bool)> recordingChanged_;
    std::unique_ptr<KeyboardLayout> layout_;
    bool recording_ = false;
    QString problem_;
    QPushButton* shortcut_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* message_ = nullptr;
};

} // namespace tarvello
