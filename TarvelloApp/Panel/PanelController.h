#pragma once
// Makes the floating launcher panel on first use, shows it on the screen under the mouse
// pointer with the search field focused, keeps its top edge in place while its height follows
// the rows (no lower than the free area of the screen), and hides it (and empties its model)
// when it loses the focus or the model asks to close. Hiding is always the same two steps: the
// window is hidden, then the model is reset. The window is kept and reused.
//
// The application delegate owns one controller for the whole run. Main thread only.

#include "Panel/PanelModel.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

class QScreen;

namespace tarvello {

class Announcer;
class MainExecutor;
class PanelView;
class PanelWindow;

class PanelController {
  public:
    // The bottom edge of an empty panel lies this far below the line at `topFraction` of the
    // visible screen height; the panel grows downwards from its top edge.
    static constexpr double topFraction = 0.28;
    static constexpr int belowLine = 60;

    PanelController(std::shared_ptr<MainExecutor> main, std::shared_ptr<Announcer> announcer);
    ~PanelController();
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    PanelModel& model() { return *model_; }

    // Shows the panel, empty or with `prefill` as its query (whose search starts at once).
    // Nothing is shown when the system reports no screen at all.
    void show(const std::optional<std::string>& prefill = std::nullopt);
    // Raises a visible panel and gives it the keyboard, its query and rows as they are; shows it
    // empty when it is hidden.
    void bringToFront();
    // Makes the window now rather than at the first show, so that the first hot-key press shows
    // it at once. Nothing when it exists already.
    void buildWindow();
    // Hides the window (when it exists), then resets the model.
    void hide();
    bool isVisible() const;

    // Null until the first show.
    PanelWindow* panel() const { return panel_.get(); }
    PanelView* view() const;
    // The y coordinate of the window's top edge as the last show placed it; nothing before.
    std::optional<int> anchorTop() const { return anchorTop_; }
    // The x coordinate of the window's horizontal centre as the last show placed it.
    std::optional<int> anchorCentre() const { return anchorCentre_; }

    // Where a window of `size` goes on a screen whose visible area is `visible`: centred
    // horizontally; its top edge where that of an empty panel (`emptyHeight` high) lies when its
    // bottom edge is `belowLine` pixels below the line `topFraction` down the visible area.
    // A window too tall for the space below moves up, never above the visible area. Show asks
    // room for the smallest panel with rows; the list of a taller one is cut to the room left.
    static QPoint placement(const QRect& visible, const QSize& size, int emptyHeight);
    // The screen under the pointer; else the one with the focused window; else the primary.
    static QScreen* screenForPanel();

  private:
    // Keeps the window where the last show put it, whatever moved it since (a window manager's
    // own placement, a late configure notice): top edge and horizontal centre.
    void keepPlace();

    std::unique_ptr<PanelModel> model_;
    std::unique_ptr<PanelWindow> panel_;
    std::optional<int> anchorTop_;
    std::optional<int> anchorCentre_;
};

} // namespace tarvello
