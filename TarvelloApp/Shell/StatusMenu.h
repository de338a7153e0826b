#pragma once
// The tray item: a small magnifier whose menu is built afresh each time it opens, with the
// status line first. When the desktop has no tray, the panel's hot key is the way in.
// Main thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace tarvello {

class StatusMenu : public QObject {
    Q_OBJECT

  public:
    struct Actions {
        std::function<std::string()> statusLine;
        // Further lines of the status, shown disabled under the status line (hot keys that
        // could not be had).
        std::function<std::vector<std::string>()> statusNotes;
        // While it answers true, "Finish Setup…" heads the commands and calls `finishSetup`.
        std::function<bool()> setupUnfinished;
        std::function<void()> finishSetup;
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
    // A magnifier that shows on dark and light panels alike: a light glyph with a dark outline,
    // drawn at the sizes trays ask for. Not a theme icon: symbolic icons are tinted for the
    // panel by GTK only, so Qt would draw them dark on any panel.
    static QIcon icon();

  private:
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace tarvello
