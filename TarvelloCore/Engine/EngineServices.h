#pragma once
// Everything the search engine is given from outside: where its files live, how it
// reaches the main thread, the clock, and the platform and neighbour services it asks.
// Each has a working default except the data folder and the main executor; tests swap
// in fakes.

#include "Actions/RunningApp.h"
#include "Actions/ShortcutItem.h"
#include "Actions/UserScript.h"
#include "Engine/FileSearcher.h"
#include "Engine/PassageServices.h"
#include "Engine/WorkTimer.h"
#include "Indexing/ExternalVolumes.h"
#include "Passages/PassageChunk.h"
#include "Platform/Desktop.h"
#include "Platform/FileWatcher.h"
#include "Search/MainExecutor.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class AppDisplayNames;
class ApplicationFolders;
class DefaultsStore;
class EnergyMonitor;
class MeaningSearch;
class MountWatcher;
class PathTest;
class VolumeIdentifiers;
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
    // Passage search (default: the engine's passage database) and the embedding model
    // (default: the installed model, loaded on first use and dropped after `modelIdleDelay`
    // without use).
    std::shared_ptr<PassageServices> passages;
    std::shared_ptr<ModelLoader> model;
    std::chrono::milliseconds modelIdleDelay{300'000};
    // The payload folder of the installed embedding model; nothing when none is installed.
    // Default: the payload folder of the catalogue's model in the data folder's "Models",
    // when its installation record reads.
    std::function<std::optional<std::string>()> installedModel;
    // Reads one document's passages during passage catch-up (path, lower-case extension,
    // size); default: PassageText::chunks. The pause after each document read.
    std::function<std::optional<ChunkedText>(const std::string&, const std::string&, std::int64_t)>
        readPassages;
    std::chrono::milliseconds passagePause{20};

    // The running applications (for quit and force-quit rows); default: none.
    std::function<std::vector<RunningApp>()> runningApps;
    // Whether something exists at a path, for results and for the chosen folders (default:
    // on disk, links followed), and whether the drive a path lies on is connected (default:
    // StaleResults::volumeIsConnected).
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&)> volumeConnected;

    // Script discovery over the configured locations; default: UserScripts::discover.
    std::function<std::vector<UserScript>(const std::vector<std::string>&)> discoverScripts;
    // The Shortcuts listing; nothing keeps the previous list. Default: ShortcutsList::list.
    std::function<std::optional<std::vector<ShortcutItem>>()> listShortcuts;

    // The debounced history save's timer, its quiet delay after the last copy, the longest it
    // waits after the oldest copy not yet written, and the history write itself.
    std::unique_ptr<WorkTimer> clipTimer;
    std::chrono::milliseconds clipSaveDelay{2000};
    std::chrono::milliseconds clipSaveLongestWait{5000};
    std::function<void(const ClipStore&, const std::string& path, const ClipPolicy&)> writeClips;

    // Indexing. The user defaults hold the catch-up position and the content version;
    // default: the program's defaults file.
    std::shared_ptr<DefaultsStore> defaults;
    // The home folder ("~" in roots and exclusions); default: the user's.
    std::string home;
    // The folders behind the portable application-folder names; default: the XDG folders.
    std::shared_ptr<const ApplicationFolders> applicationFolders;
    // Which alias targets would run a program; default: the file system and the
    // application folders above.
    std::shared_ptr<const PathTest> pathTest;
    // The machine's power and heat; default: the system's.
    std::shared_ptr<const EnergyMonitor> energy;
    // The mount table and its changes; default: the system's.
    std::shared_ptr<MountWatcher> mounts;
    // The user whose drives count, and how a drive's top level is listed (empty: the system's).
    std::optional<std::string> userName;
    ExternalVolumes::TopLevelLister listTopLevel;
    // Names the volume of each root for the configuration fingerprint; default: the system's.
    std::shared_ptr<const VolumeIdentifiers> volumes;
    // Makes the file watcher of each start; default: FileWatcher::system.
    std::function<std::unique_ptr<FileWatcher>(FileWatcher::Options)> makeWatcher;
    // Opens the per-file meaning store at the given path when meaning search is turned
    // on; nothing keeps it closed. Default: the store over the system sentence embedding,
    // which Linux does not have, so meaning search stays closed there.
    std::function<std::shared_ptr<MeaningSearch>(const std::string& path)> openMeaningSearch;
    // Makes the timers of the energy retry, the restart after mount changes and the walk
    // after a failed event batch.
    std::function<std::unique_ptr<WorkTimer>()> makeTimer;
    std::chrono::milliseconds energyRetryDelay{600'000};
    std::chrono::milliseconds volumeRestartDelay{2'000};
    // A batch of events that could not be stored owes a full walk; it runs this long after
    // the failure (time for a passing cause, a full disk or a busy database, to go away).
    std::chrono::milliseconds failedBatchWalkDelay{30'000};
    // The bytes still free on the disk of the data folder (nothing: unknown); default:
    // what the file system says. Work that writes to the data folder pauses while fewer
    // than `minimumFreeBytes` are free, and looks again every `diskFullRetryDelay`.
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes;
    std::uint64_t minimumFreeBytes = 16ull << 20;
    std::chrono::milliseconds diskFullRetryDelay{30'000};
    // The saved names (for the command-line search) are written again once this many
    // changes of the names, or a hundredth of the names if that is more, have settled: the
    // search reads the rows added since from the index, and the ranks of changed rows from
    // their current records, so a few changes never cost a rewrite of the whole file.
    std::uint64_t namesFileChanges = 1000;
    // How long one guarded extraction of a PDF, office or RTF document may take, in seconds.
    double extractionTimeout = 8.0;
    // How long question search may read one PDF, office or RTF document, in seconds.
    double passageReadTimeout = 12.0;
    // The helper program that reads PDF, office and RTF documents outside the program, so
    // that a reading past its limit can be ended; default: "tarvello-reader" beside the
    // running program.
    std::string documentReader;
};

} // namespace tarvello
