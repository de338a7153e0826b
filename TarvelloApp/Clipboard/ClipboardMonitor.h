#pragma once
// Notices every new text copy on the clipboard and reports it, with the application that made
// it and the copy's MIME types, to a hook; what to keep is the hook's business. The clipboard's
// change count is polled every 0.7 s on the main thread, and not while the screens sleep. The
// program's own copies are never reported: right after each of its own writes the program calls
// noteOwnWrite(), which marks the clipboard's content at that moment as seen.
//
// Given a content reader, a new content is read on a thread of its own within `readLimit`, so
// that a clipboard owner that never answers costs the panel nothing. An owner that answered
// nothing in time (as a program under load may) is asked again, twice at most, each time with a
// longer limit (`retryLimits`); then the copy is skipped. The text of a reading that is not
// reported is wiped before its memory is freed.
// One reading runs at a time; a change seen meanwhile is read after it, and a reading whose
// content changed while it ran is dropped, so that nothing is reported twice or out of order.
// Where the windowing system tells owners apart, the content is read from the owner whose
// names were checked and from no other: a reading that met another owner (one that took the
// clipboard after the check, perhaps an ignored one) is dropped, and the clipboard is taken as
// changed again, so that the newer owner is checked at the next poll.
// Without a reader (QClipboard answers on the main thread only) the content is read there.
//
// The application that made a copy is the clipboard's owner when the change is seen, where
// the windowing system can name it; else the application in front then. A copy made by an
// application the policy ignores, by any of the names it goes by (desktop-file id, window
// class parts, executable), is neither read nor reported: a password manager is known as
// such whichever of its names the list holds. The report names the application by its
// identifier.
//
// Main thread only; the hook is called on the main thread.

#include "Clipboard/ClipPolicy.h"
#include "Platform/ApplicationNames.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTimer;

namespace tarvello {

class ClipboardContentReader;
class ClipboardOwner;
struct ClipboardContent;
struct ClipboardReading;
class FrontApplication;
class MainExecutor;
class Pasteboard;
class ScreenSleepWatcher;

class ClipboardMonitor {
  public:
    using ClipHook =
        std::function<void(const std::string& text, const std::optional<std::string>& sourceApplication,
                           const std::vector<std::string>& types)>;

    static constexpr std::chrono::milliseconds pollInterval{700};
    // How long a reading may wait for the clipboard's owner.
    static constexpr std::chrono::milliseconds readLimit{300};
    // How long the readings of a copy whose owner answered nothing in time wait, in turn.
    static constexpr std::array<std::chrono::milliseconds, 2> retryLimits{std::chrono::milliseconds{1000},
                                                                         std::chrono::milliseconds{4000}};

    // `frontApplication` and `screenSleep` may be null: no source application is reported then
    // (unless `owner` names one), and polling never rests. `reader` may be null: the content is
    // then read from `pasteboard` on the main thread. Readings report back through `main` (the
    // Qt event loop when null). `owner` may be null: the application in front is then taken as
    // the source. Whatever is on the clipboard now is taken as seen.
    ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard,
                     std::shared_ptr<FrontApplication> frontApplication,
                     std::shared_ptr<ScreenSleepWatcher> screenSleep,
                     std::shared_ptr<ClipboardContentReader> reader = nullptr,
                     std::shared_ptr<MainExecutor> main = nullptr,
                     std::shared_ptr<ClipboardOwner> owner = nullptr);
    // On QClipboard, the X11 front application, `reader` and `owner` (null when not on X11)
    // and the D-Bus screen-sleep signals.
    static std::unique_ptr<ClipboardMonitor> forThisSession(std::shared_ptr<ClipboardContentReader> reader,
                                                            std::shared_ptr<ClipboardOwner> owner);
    // Waits for a reading still running (at most the longest of the limits).
    ~ClipboardMonitor();
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    // Both may be called repeatedly.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    // True while the poll timer exists: running and the screens awake.
    bool isPolling() const { return static_cast<bool>(timer_); }
    // True while a reading runs on its thread.
    bool isReading() const { return reading_.has_value(); }

    // Called right after the program itself wrote the clipboard: that content is never reported.
    void noteOwnWrite();

    // One poll: reports the clipboard's content when it changed since the last poll (at once
    // without a reader, else once its reading ends).
    void tick();

    // Asked at each change and again when its reading ends; copies are not reported while its
    // `enabled` is off, nor those of an application it ignores.
    std::function<ClipPolicy()> policy = [] { return ClipPolicy(); };
    ClipHook onClip;

  private:
    // A change to read: the count it was seen at, the application that made it and the owner
    // (where the windowing system tells owners apart) whose names were checked.
    struct Change {
        std::int64_t count = 0;
        std::optional<ApplicationNames> source;
        std::optional<std::uint32_t> owner;
        // The readings of it that ended with no answer in time.
        std::size_t lateReadings = 0;
    };

    void schedule();
    void screensSlept();
    void screensWoke();
    bool historyOn() const;
    bool ignored(const Change& change) const;
    void readOnMainThread(const Change& change);
    void readNext();
    void readEnded(const Change& change, ClipboardReading& reading);
    void joinReader();

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FrontApplication> frontApplication_;
    std::shared_ptr<ScreenSleepWatcher> screenSleep_;
    std::shared_ptr<ClipboardContentReader> reader_;
    std::shared_ptr<MainExecutor> main_;
    std::shared_ptr<ClipboardOwner> owner_;
    std::unique_ptr<QTimer> timer_;
    // The count last seen; nothing when the content is to be read again at the next poll.
    std::optional<std::int64_t> lastCount_;
    std::optional<Change> waiting_; // seen while a reading ran
    std::optional<Change> reading_; // the change the running reading is for
    std::thread readerThread_;
    bool observing_ = false;
    bool running_ = false;
    // Hooks handed out hold this weakly and do nothing once the monitor is gone.
    std::shared_ptr<ClipboardMonitor*> self_;
};

} // namespace tarvello
