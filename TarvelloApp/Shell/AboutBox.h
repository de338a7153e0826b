#pragma once
// The About box of the tray menu: the program's name and version, then the credits, and an
// "OK" button. It is made wide enough for window managers to show its whole title beside the
// buttons of the title bar; a box only as wide as its short text has its title cut to "A…".

#include <QDialog>

#include <string>

namespace tarvello {

class AboutBox final : public QDialog {
    Q_OBJECT

  public:
    // Room a title bar takes beside the title: its buttons, an icon and the margins.
    static constexpr int titleBarExtras = 160;
    static constexpr int narrowest = 360;

    // `credits` is rich text (AboutCredits::make).
    explicit AboutBox(const std::string& credits, QWidget* parent = nullptr);

    // The narrowest the box may be for its title to show whole in the title bar's font.
    int widthForTitle() const;
};

} // namespace tarvello
