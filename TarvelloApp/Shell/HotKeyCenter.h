#pragma once
// The program's two system-wide shortcuts: slot 0 opens the launcher panel, slot 1 opens it on
// the clipboard history. Registering replaces everything registered before and answers which
// slots could not be had; a press runs its action later on the main thread, whichever
// application is in front. While the settings window records a new shortcut every key is
// given back, so that the recorder sees the keys itself.
//
// Main thread only.

#include "Platform/X11KeyGrabber.h"
#include "Settings/TarvelloSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tarvello {

class GlobalKeyGrabber;

class HotKeyCenter {
  public:
    using Action = std::function<void()>;
    using Registration = std::pair<TarvelloSettings::HotKey, Action>;

    // Without a grabber (no X11 session) every slot is reported unavailable.
    explicit HotKeyCenter(std::unique_ptr<GlobalKeyGrabber> grabber);
    // The grabber this session allows: X11 grabs when the program runs on an X11 display
    // (stored keys turned into X11 keys by `translate`), else none.
    static std::unique_ptr<HotKeyCenter> forThisSession(X11KeyTranslator translate = storedKeyToX11);
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // Registers the keys in order under the ids 1, 2, … and returns the indexes (0-based)
    // that failed. An empty list unregisters every key. While a shortcut is being recorded
    // the keys are remembered and taken only when recording ends.
    std::set<std::size_t> registerKeys(const std::vector<Registration>& keys);

    // True from the start of a shortcut recording to its end: every key is given back
    // meanwhile. Ending it takes the remembered keys again and returns the indexes that failed.
    std::set<std::size_t> setRecordingShortcut(bool recording);
    bool isRecordingShortcut() const { return recording_; }

    // The ids currently held, for the status of the settings window and for tests.
    std::set<std::uint32_t> activeIds() const;
    bool isAvailable() const { return grabber_ != nullptr; }

  private:
    std::set<std::size_t> grabAll();
    void pressed(std::uint32_t id);

    std::unique_ptr<GlobalKeyGrabber> grabber_;
    std::vector<Registration> wanted_;
    std::map<std::uint32_t, Action> handlers_;
    bool recording_ = false;
    // Queued actions hold this weakly: a press queued just before the center goes away does nothing.
    std::shared_ptr<HotKeyCenter*> self_;
};

} // namespace tarvello
