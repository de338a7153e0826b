#pragma once
// The tray item: a small magnifier whose menu is built afresh each time it opens, with the
// status line first. When the desktop has no tray, the panel's hot key is the way in.
// Main thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace tarvello {

class StatusMenu : public QObject {
    Q_OBJECT

  public:
    struct Actions {
        std::function<std::string()> statusLine;
        std::function<void()> open;
        std::function<void()> clipboardHistory;
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> quit;
    };

    explicit StatusMenu(Actions actions, QObject* parent = nullptr);
    ~StatusMenu() override;

    void setVisible(bool visible);
    bool isVisible() const;
    QMenu* menu() const { return menu_.get(); }
    // Removes every item and adds them again, the status line current.
    void rebuild();
    // An 18 × 18 magnifier drawn in the palette's text colour.
    static QIcon icon();

  private:
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace tarvello
