#pragma once
// The switch "Open Tarvello when I log in" with its warning line. It shows what the system
// reported after the last change, not what the user asked: turning it on when that did not
// take leaves it off and shows the login item's note; any other outcome clears the note.
// Main thread only.

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;

namespace tarvello {

class LoginSwitch : public QWidget {
    Q_OBJECT

  public:
    struct Login {
        std::function<bool()> isEnabled;   // whether the program opens at login now
        std::function<bool(bool)> set;     // switches it; answers whether it is on afterwards
        std::function<std::string()> note; // why turning it on did not take
    };

    LoginSwitch(const QString& title, Login login, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }
    QString note() const;
    // Switches open-at-login as the user's click would.
    void setOn(bool on);

  private:
    Login login_;
    QCheckBox* box_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace tarvello
