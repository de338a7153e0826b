#pragma once
// What the application delegate needs of the search engine. SearchEngineAdapter implements it
// on the program's SearchEngine; the delegate's tests use a fake.

#include "Clipboard/ClipPolicy.h"
#include "Clipboard/RecordOutcome.h"
#include "Indexing/FileDiagnosis.h"
#include "Indexing/IndexHealth.h"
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
    // The question-search status text; empty while there is none.
    virtual std::string passageStatus() const = 0;
    // Whether the index waits for room on a full disk (the program works on without it).
    virtual bool indexWaitsForRoom() const { return false; }
    // Where the clipboard history file was moved at start because it could not be read.
    virtual std::optional<std::string> clipHistorySetAside() const { return std::nullopt; }

    virtual void start(const TarvelloSettings& settings) = 0;
    virtual void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) = 0;
    virtual void refreshUserActions(const TarvelloSettings& settings, bool force) = 0;
    // Called on the main thread after a refresh found other scripts or Shortcuts than before.
    std::function<void()> onUserActionsChange;
    // The embedding model was installed or removed: the engine drops or reloads it and runs the
    // passage catch-up and embedding pass again.
    virtual void modelChanged(const TarvelloSettings& settings) = 0;
    virtual void watchDrives(SettingsSource settings) = 0;
    // Records a copy into the history and schedules its saving when it was kept; says what it did.
    virtual RecordOutcome recordClip(const std::string& text, const std::optional<std::string>& source,
                                     const std::vector<std::string>& types, const ClipPolicy& policy) = 0;
    // Counts a file as used (and, for a non-empty query, as chosen for it); returns at once.
    virtual void recordUse(const std::string& path, const std::string& query) = 0;
    // Index commands of the settings window.
    virtual void rebuild(const TarvelloSettings& settings) = 0;
    virtual void forgetLearning() = 0;
    // Stops passage work and deletes the passage index (settings window).
    virtual void clearPassages() = 0;
    virtual void clearClipboard(const ClipPolicy& policy) = 0;
    // Checks the index in the background; `completion` gets the findings on the main thread.
    virtual void checkIndex(std::function<void(IndexHealth)> completion) = 0;
    // Why the file at `path` is or is not found under these settings; asks the index while
    // holding the reader lock, so it waits for a running search.
    virtual FileDiagnosis::Finding diagnoseFile(const std::string& path,
                                                const TarvelloSettings& settings) = 0;
    // Stops the running scan and the file watcher and writes the clipboard history; safe twice.
    virtual void shutdown() = 0;
};

} // namespace tarvello
