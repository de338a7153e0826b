#pragma once
// The content of the first-run setup window: one scrolling page of six groups (where to
// search, questions, clipboard history, web rows, opening at login, the panel's shortcut) and
// a bottom bar with "Turn everything on" and "Done", the window's default button. Every tick
// reads and writes the settings store's record live; "Done" only calls `finish`. Main thread only.

#ifndef Q_MOC_RUN
#include "Settings/TarvelloSettings.h"
#include "Windows/LoginSwitch.h"
#endif

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QPushButton;

namespace tarvello {

class HotKeyRow;
class ModelController;
class SettingsStore;

class SetupView : public QWidget {
    Q_OBJECT

  public:
    struct Callbacks {
        std::function<void()> addFolder;
        std::function<void()> finish;
        LoginSwitch::Login login;
        // A shortcut recorder started (true) or stopped recording.
        std::function<void(bool)> shortcutRecording;
        // The program's model controller, shown in the questions group; none: no model block.
        ModelController* model = nullptr;
    };

    // The size of the content where the screen has room for it, in device-independent pixels;
    // on a smaller screen the page scrolls above the bottom bar.
    static constexpr int width = 640;
    static constexpr int height = 760;

    SetupView(SettingsStore& store, Callbacks callbacks, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {width, height}; }

    // "Turn everything on": the features on, one stored change at a time, then open-at-login.
    void turnEverythingOn();

    QPushButton* doneButton() const { return done_; }
    QPushButton* everythingButton() const { return everything_; }
    LoginSwitch* loginSwitch() const { return login_; }
    HotKeyRow* shortcutRow() const { return shortcut_; }
    // The tick with this text (as shown), or null.
    QCheckBox* tick(const QString& text) const;

  private:
    void refresh();
    void showAddedFolders(const std::vector<std::string>& folders);

    SettingsStore& store_;
    Callbacks callbacks_;
    std::vector<std::pair<QCheckBox*, std::function<bool(const TarvelloSettings&)>>> ticks_;
    QWidget* modelGroup_ = nullptr;
    QWidget* addedFolders_ = nullptr;
    std::vector<std::string> shownFolders_;
    LoginSwitch* login_ = nullptr;
    HotKeyRow* shortcut_ = nullptr;
    QPushButton* everything_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace tarvello
