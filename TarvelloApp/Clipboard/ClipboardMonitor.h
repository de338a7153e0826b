#pragma once
// Notices every new text copy on the clipboard and reports it, with the application in front
// and the copy's MIME types, to a hook; what to keep is the hook's business. The clipboard is
// polled every 0.7 s on the main thread, and not while the screens sleep. The program's own
// copies are never reported: right after each of its own writes the program calls
// noteOwnWrite(), which marks the clipboard's content at that moment as seen.
//
// Main thread only.

#include "Clipboard/ClipPolicy.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace tarvello {

class FrontApplication;
class Pasteboard;
class ScreenSleepWatcher;

class ClipboardMonitor {
  public:
    using ClipHook =
        std::function<void(const std::string& text, const std::optional<std::string>& sourceApplication,
                           const std::vector<std::string>& types)>;

    static constexpr std::chrono::milliseconds pollInterval{700};

    // `frontApplication` and `screenSleep` may be null: no source application is reported then,
    // and polling never rests. Whatever is on the clipboard now is taken as seen.
    ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard,
                     std::shared_ptr<FrontApplication> frontApplication,
                     std::shared_ptr<ScreenSleepWatcher> screenSleep);
    // On QClipboard, the X11 front application (when on X11) and the D-Bus screen-sleep signals.
    static std::unique_ptr<ClipboardMonitor> forThisSession();
    ~ClipboardMonitor();
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    // Both may be called repeatedly.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    // True while the poll timer exists: running and the screens awake.
    bool isPolling() const { return static_cast<bool>(timer_); }

    // Called right after the program itself wrote the clipboard: that content is never reported.
    void noteOwnWrite();

    // One poll: reports the clipboard's content when it changed since the last poll.
    void tick();

    // Asked at each change; copies are not reported while its `enabled` is off.
    std::function<ClipPolicy()> policy = [] { return ClipPolicy(); };
    ClipHook onClip;

  private:
    void schedule();
    void screensSlept();
    void screensWoke();

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FrontApplication> frontApplication_;
    std::shared_ptr<ScreenSleepWatcher> screenSleep_;
    std::unique_ptr<QTimer> timer_;
    std::int64_t lastCount_ = 0;
    bool observing_ = false;
    bool running_ = false;
    // Hooks handed out hold this weakly and do nothing once the monitor is gone.
    std::shared_ptr<ClipboardMonitor*> self_;
};

} // namespace tarvello
