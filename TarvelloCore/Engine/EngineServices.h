#pragma once
// Everything the search engine is given from outside: where its files live, how it
// reaches the main thread, the clock, and the platform and neighbour services it asks.
// Each has a working default except the data folder and the main executor; tests swap
// in fakes.

#include "Actions/RunningApp.h"
#include "Actions/ShortcutItem.h"
#include "Actions/UserScript.h"
#include "Engine/ClipSaveTimer.h"
#include "Engine/FileSearcher.h"
#include "Engine/PassageServices.h"
#include "Platform/Desktop.h"
#include "Search/MainExecutor.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class AppDisplayNames;
struct ClipPolicy;
struct ClipStore;

struct EngineServices {
    // The data folder: "index.db", "clips.json", "Models", … live in it. Required.
    std::string dataFolder;
    // Runs the status hand-over on the main thread. Required.
    std::shared_ptr<MainExecutor> main;

    std::shared_ptr<const Clock> clock;              // default: the system clock
    std::optional<Calendar> calendar;                // default: the system's time zone
    std::optional<Desktop> desktop;                  // default: $XDG_CURRENT_DESKTOP
    std::shared_ptr<const AppDisplayNames> appNames; // default: the desktop entries' names

    // The file search of each query; default: smartFileSearch.
    FileSearcher fileSearch;
    // Passage search and the embedding model; default: none.
    std::shared_ptr<PassageServices> passages;
    std::shared_ptr<ModelLoader> model;

    // The running applications (for quit and force-quit rows); default: none.
    std::function<std::vector<RunningApp>()> runningApps;
    // Whether a file exists (default: on disk, links followed), and whether the drive a
    // path lies on is connected (default: StaleResults::volumeIsConnected).
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&)> volumeConnected;

    // Script discovery over the configured locations; default: UserScripts::discover.
    std::function<std::vector<UserScript>(const std::vector<std::string>&)> discoverScripts;
    // The Shortcuts listing; nothing keeps the previous list. Default: ShortcutsList::list.
    std::function<std::optional<std::vector<ShortcutItem>>()> listShortcuts;

    // The debounced history save's timer, its delay, and the history write itself.
    std::unique_ptr<ClipSaveTimer> clipTimer;
    std::chrono::milliseconds clipSaveDelay{2000};
    std::function<void(const ClipStore&, const std::string& path, const ClipPolicy&)> writeClips;
};

} // namespace tarvello
