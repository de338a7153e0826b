#pragma once
// A small card near the top of the screen under the mouse pointer that tells the outcome of an
// action run after the launcher panel was hidden (a script's result, a failed system action,
// what a dry run would have done). It never takes the keyboard focus, is announced to screen
// readers, and hides itself after 5 s (8 s for a failure) or when clicked. One toast shows at a
// time: a new one replaces it and starts its own time. Its detail can be selected (the time
// starts again then) and copied as written, though the card shows it wrapped.
//
// The application delegate owns the one toast of the run and hands it to whoever reports.
// Main thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tarvello {

class Announcer;
class ToastWindow;

// How long a toast stays.
struct ActionToastTiming {
    std::chrono::milliseconds success{5000};
    std::chrono::milliseconds failure{8000};
};

class ActionToast {
  public:
    using Timing = ActionToastTiming;

    // Limits of the card's width, in logical pixels.
    static constexpr int minimumWidth = 260;
    static constexpr int maximumWidth = 440;
    // Lines shown at most of the title and of the detail.
    static constexpr int titleLines = 2;
    static constexpr int detailLines = 4;

    // `announcer` may be null: nothing is announced then.
    explicit ActionToast(std::shared_ptr<Announcer> announcer, Timing timing = Timing());
    ~ActionToast();
    ActionToast(const ActionToast&) = delete;
    ActionToast& operator=(const ActionToast&) = delete;

    // How the detail is set: what a program printed (monospaced, as printed) or sentences of
    // the program's own (the interface font).
    enum class Detail { output, sentence };

    // Shows the toast, or replaces the one showing. An empty detail shows the title alone. The
    // title is shown as text::shownOnOneLine shows outside text, the detail as
    // text::shownAsLines does.
    void show(const std::string& title, const std::string& detail, bool failed, Detail kind = Detail::output);
    // The same only where the card leaves the program's windows whole (placeBeside); answers
    // false, showing nothing and leaving a toast that shows as it is, where no place does.
    bool showBesideWindows(const std::string& title, const std::string& detail, bool failed,
                           Detail kind = Detail::output);

    // Where a card goes on a screen whose free area is `available`, and its size: centred near
    // its top, unless that covers one of `windows` (the program's own windows showing, such as
    // the setup window just opened); then centred near the bottom, then in a corner, the first
    // place that covers none of them. When each covers a window, a card narrowed to the room
    // beside the windows (not under minimumWidth) in a top corner. Nothing when that too covers
    // a window. `sizeFor(widest)` lays the card out at most `widest` wide and gives its size.
    static std::optional<QRect> placeBeside(const QRect& available,
                                            const std::function<QSize(int widest)>& sizeFor,
                                            const std::vector<QRect>& windows);
    // placeBeside, else the full card where it covers least.
    static QRect placement(const QRect& available, const std::function<QSize(int widest)>& sizeFor,
                           const std::vector<QRect>& windows);

    bool isVisible() const;
    // The window, made by the first show and kept for the run; null before.
    QWidget* window() const;
    // The time until the showing toast hides itself; zero when none is pending.
    std::chrono::milliseconds pendingHide() const;

  private:
    bool present(const std::string& title, const std::string& detail, bool failed, Detail kind,
                 bool besideOnly);
    void hide();

    std::shared_ptr<Announcer> announcer_;
    Timing timing_;
    std::unique_ptr<ToastWindow> window_;
};

} // namespace tarvello
