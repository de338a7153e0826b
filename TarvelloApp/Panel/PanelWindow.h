#pragma once
// The launcher panel's window: frameless, above other windows, a rounded card that takes the
// keyboard focus but appears in no task bar. Its size follows its content, the PanelView.
// It tells its controller when it loses the focus (see PanelFocus.h for the one loss it undoes)
// and when its geometry changes.

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

namespace tarvello {

class PanelView;

class PanelWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr double cornerRadius = 14;

    PanelWindow();
    ~PanelWindow() override;

    // Puts the view into the window (the window owns it).
    void setView(PanelView* view);
    PanelView* view() const { return view_; }

    std::function<void()> onDeactivated;
    std::function<void()> onGeometryChanged;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    PanelView* view_ = nullptr;
    bool wasActive_ = false;
    QElapsedTimer taken_; // since the panel last got the keyboard
};

} // namespace tarvello
