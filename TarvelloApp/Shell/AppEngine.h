#pragma once
// What the application delegate needs of the search engine. The engine implements it; until
// it lands, IndexEngine stands in (searches the data folder's index, runs no scans).

#include "Clipboard/ClipPolicy.h"
#include "Panel/PanelSearchEngine.h"
#include "Settings/TarvelloSettings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class AppEngine : public PanelSearchEngine {
  public:
    using SettingsSource = std::function<std::optional<TarvelloSettings>()>;

    // The status line; `onStatusChange` is called on the main thread after it changed.
    virtual std::string status() const = 0;
    std::function<void()> onStatusChange;

    virtual void start(const TarvelloSettings& settings) = 0;
    virtual void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) = 0;
    virtual void refreshUserActions(const TarvelloSettings& settings, bool force) = 0;
    virtual void watchDrives(SettingsSource settings) = 0;
    // Records a copy into the history and schedules its saving when it was kept.
    virtual void recordClip(const std::string& text, const std::optional<std::string>& source,
                            const std::vector<std::string>& types, const ClipPolicy& policy) = 0;
    // Index commands of the settings window.
    virtual void rebuild(const TarvelloSettings& settings) = 0;
    virtual void forgetLearning() = 0;
    virtual void clearClipboard(const ClipPolicy& policy) = 0;
    // Stops the running scan and the file watcher and writes the clipboard history; safe twice.
    virtual void shutdown() = 0;
};

} // namespace tarvello
