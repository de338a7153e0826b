#pragma once
// The one long-lived search engine: it owns the writer and reader connections to the file
// index and the name index both share, the clipboard history, the lists of scripts and
// Shortcuts, the work queues and the locks that guard shared state. It prepares each panel
// query on the main thread and returns the job that searches every source; it learns from
// used results, keeps the script lists fresh and saves the clipboard history.
//
// No user-interface code: the engine reaches the main thread only through the executor
// it is given, so it runs under tests without a display.
//
// Threads. Main thread: construction, prepareSearch(), the history (clips(),
// scheduleClipSave(), flushClips()), status() and passageStatus(). Index queue: every use
// of the writer (learning, stale-path removal, status composition, and the scans and
// reactions that build on start() and settingsChanged()). The reader is used only under
// readerLock(), which a search job holds for its whole run.
//
// Lock order: a job holding the reader lock may take the meaning lock; the meaning and
// actions locks are held only to copy or swap references and nothing else is taken while
// either is held. The history's write lock is taken last and only around one file write.

#include "Actions/ShortcutItem.h"
#include "Actions/UserScript.h"
#include "Clipboard/ClipPolicy.h"
#include "Clipboard/ClipStore.h"
#include "Engine/ClipSaveSchedule.h"
#include "Engine/EngineServices.h"
#include "Engine/MeaningSearch.h"
#include "Index/IndexError.h"
#include "Indexing/CatchUpLedger.h"
#include "Indexing/EnergyPolicy.h"
#include "Indexing/EventBatch.h"
#include "Indexing/IndexHealth.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/Scanner.h"
#include "Panel/PanelSearchEngine.h"
#include "Search/RowSources.h"
#include "Search/Suggestion.h"
#include "Settings/TarvelloSettings.h"
#include "Support/Concurrency.h"
#include "Support/Date.h"
#include "Support/PathRanges.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class ContentExtractor;
class EventCounter;
class ExtractionGuard;
class ReaderProcess;
class FileIndex;
class FileWatcher;
class PassageIndexer;
class PassageStore;
struct ScanStats;
struct Hit;
namespace IndexCoverage {
struct Plan;
}

class SearchEngine final : public PanelSearchEngine, public std::enable_shared_from_this<SearchEngine> {
    struct Token {};

  public:
    static constexpr std::string_view searchQueueLabel = "llc.tidemarrow.tarvello.search";
    static constexpr std::string_view indexQueueLabel = "llc.tidemarrow.tarvello.index";
    static constexpr std::string_view passagesQueueLabel = "llc.tidemarrow.tarvello.passages";
    static constexpr std::string_view actionsQueueLabel = "llc.tidemarrow.tarvello.actions";
    static constexpr std::string_view fsEventsQueueLabel = "llc.tidemarrow.tarvello.fsevents";

    static constexpr const char* indexFileName = "index.db";
    static constexpr const char* modelsFolderName = "Models";
    static constexpr const char* semanticFileName = "semantic.db";
    // The user-defaults key of the content version, and the version this program writes:
    // an index of an older one is emptied and walked afresh.
    static constexpr const char* contentVersionKey = "tarvello.contentVersion";
    static constexpr int currentContentVersion = 3;
    // Removed rows after which the full-text index is merged, so searches stop reading them.
    static constexpr std::int64_t mergeAfterRemovedRows = 10'000;
    // A large removal merges on its way once the rows it took out are this many times the rows
    // left: each step of that merge then reads at most this many times as much again as it
    // writes, and what the merges write on the way stays a small part of what the removal takes.
    static constexpr std::int64_t removedPerKeptRow = 8;
    // Rows taken out of the index in one transaction when a folder leaves it.
    static constexpr std::int64_t removalPage = Scanner::removalPage;
    // The names file is looked at this often; enough changes, or any removal, are written once the names
    // stayed unchanged between two looks, or at the latest this long after the last write.
    static constexpr std::chrono::milliseconds namesFileCheckDelay{5'000};
    static constexpr double namesFileLongestWait = 60;
    // The log an idle index may keep: what SQLite lets a log keep between uses.
    static constexpr std::int64_t idleLogBytes = 2 * 1024 * 1024;
    // The model whose passage vectors the hybrid passage search uses.
    static constexpr const char* passageModelID = "granite-embedding-small-english-r2";

    // The writer and the reader connection to one index file.
    struct OpenedIndex {
        std::unique_ptr<FileIndex> writer;
        std::unique_ptr<FileIndex> reader;
    };

    // The data folder for the program's identifier (nothing: the program's own): the
    // application folder under the user's data folder, else the private runtime fallback
    // of the same name; nothing when neither can be had.
    static std::optional<std::string> supportDir(const std::optional<std::string>& bundleID = std::nullopt);

    // The serial queue of the panel's searches, for the panel's asynchronous searcher.
    static std::shared_ptr<SerialQueue> makeSearchQueue();

    // Opens "index.db" in the data folder (setting a damaged one aside and opening afresh
    // once), then loads and prunes the clipboard history, or deletes its file when the
    // policy keeps history in memory only. Throws IndexError when the index cannot be
    // opened while the disk of the data folder has room. A full disk is no fault of the
    // index: the engine then starts over a stand-in index in memory that holds the
    // applications alone (indexWaitsForRoom), says so in its status, looks at the free space
    // every `diskFullRetryDelay`, and opens the index and starts again once there is room.
    // Engines live in a shared_ptr: their search jobs hold one.
    static std::shared_ptr<SearchEngine> create(const ClipPolicy& policy, EngineServices services);

    SearchEngine(Token, const ClipPolicy& policy, EngineServices services);
    // The quit, if stopIndexing did not begin it: the work queued does nothing and the work
    // under way stops, each leaving what it owes for the next start; the pending history save
    // is dropped (the shell flushes at quit). Returns once the work under way has ended.
    ~SearchEngine() override;
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Opens the writer and the reader on `path`. Only an IndexError::sql whose message says
    // "not a database", "malformed" or "corrupt", confirmed by a quick check on a connection
    // of its own, counts as damage: then the file and its "-wal" and "-shm" companions are
    // moved aside with ".damaged" appended (an older such copy replaced) and both are opened
    // once more. Every other error, and any error of the second opening, is thrown.
    static OpenedIndex openIndex(const std::string& path);
    static bool isDamage(const IndexError& error);
    // Moves the index file and its "-wal" and "-shm" companions aside with ".damaged"
    // appended, each replacing an older such copy.
    static void setIndexAside(const std::string& path);
    // The file in the data folder that records damage SQLite reported while the index was
    // in use (pages damaged behind a sound header are found only then). At the next start
    // the damage is confirmed by a quick check on a connection of its own and the index is
    // set aside, or the record is dropped when the check finds the file sound.
    static constexpr const char* damageMarkerName = "index-damage.txt";
    static void confirmReportedDamage(const std::string& dataFolder);

    // MARK: Searching (main thread)

    // Copies what the search of `text` needs and returns the job that runs it. A blank
    // text (only spaces and tabs) gives a job that returns no rows without taking any lock,
    // so the panel can run it at once on the main thread.
    Job prepareSearch(const std::string& text, const TarvelloSettings& settings,
                      const std::optional<std::string>& clipboardText) override;
    Job prepareSearchReadingClipboard(const std::string& text, const TarvelloSettings& settings,
                                      ClipboardRead readClipboard) override;

    // MARK: Scripts and Shortcuts, learning, history (main thread; each returns at once
    // unless said otherwise)

    // Rediscovers the scripts and lists the Shortcuts on the actions queue when due (always
    // when forced, as the panel opens); one refresh at a time, a request during a refresh
    // is dropped. A refresh that changed either list calls onUserActionsChange.
    void refreshUserActions(const TarvelloSettings& settings, bool force);
    // Counts the file as used and, for a non-empty query, as chosen for that query; a use
    // still waiting when the learning is forgotten is forgotten with it.
    void recordUse(const std::string& path, const std::string& query);
    // Forgets the files used and chosen at once: a walk under way takes it between two files
    // and writes it then, rather than after its end.
    void forgetLearning();
    // Writes a copy of the history on the index queue 2 s from now, replacing a pending save,
    // but no later than 5 s after the oldest copy the file does not hold yet.
    void scheduleClipSave(const ClipPolicy& policy);
    // Drops the pending save and writes the history now under the last policy; returns
    // when it is written. A save that started earlier can never overwrite it.
    void flushClips();
    // The history file is removed (memory-only history): drops the pending save and deletes
    // the file, the partial copies a save cut short left beside it and the copies of a history
    // that could not be read; a save that started earlier can never bring it back.
    void deleteClipHistoryFile();
    // Empties the history, pinned items too, writes it at once under `policy` and removes the
    // partial copies a save cut short left beside its file and the copies of a history that
    // could not be read.
    void clearClips(const ClipPolicy& policy);

    // The history, newest first (main thread only).
    ClipStore& clips() { return clips_; }
    const ClipPolicy& lastClipPolicy() const { return lastClipPolicy_; }
    void setLastClipPolicy(const ClipPolicy& policy) { lastClipPolicy_ = policy; }
    std::string clipsPath() const;
    // Where the history file was moved at start because it could not be read; nothing when it was not.
    const std::optional<std::string>& clipHistorySetAside() const { return clipHistorySetAside_; }

    // MARK: Indexing (main thread unless said otherwise)

    // Starts or restarts indexing with these settings: attaches the shared name index the
    // first time, opens or closes the meaning store, asks the catch-up ledger whether the
    // event stream can resume or a full walk is owed (queuing that walk), and replaces the
    // file watcher with one over the configuration's roots.
    void start(const TarvelloSettings& settings);
    // The scan configuration of the settings: the chosen roots that exist and the eligible
    // drives, nested roots dropped, exclusions standardised. Reads the disk, changes nothing.
    // Any thread.
    ScanConfig config(const TarvelloSettings& settings) const;
    // Queues a full scan; nothing means the fingerprint of the last start. Any thread.
    void scan(const TarvelloSettings& settings, std::optional<std::string> fingerprint = std::nullopt);
    // The mounted drives that may be indexed, sorted. Any thread.
    std::vector<std::string> connectedDrives() const;
    // Follows mount changes: 2 s after the last one, indexing restarts with the settings the
    // closure gives, when it gives some and they index external drives.
    void watchDrives(std::function<std::optional<TarvelloSettings>()> settings);
    // The settings applied before and the new ones: stops the running scan, removes dropped
    // roots and new exclusions from the index, empties it when the content or meaning switch
    // changed, and restarts indexing (once it has been started), as far as the change touches
    // the index. Switching the
    // history to memory-only drops the pending save and deletes the history file.
    void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to);
    // Empties the index and the meaning store, forgets which documents hung or crashed
    // their reading, and walks everything again.
    void rebuild(const TarvelloSettings& settings);
    // Checks the index on the index queue; `completion` gets the findings on the main thread.
    void checkIndex(std::function<void(IndexHealth)> completion);
    // Quit and termination, the quit begins: stops the running scan, the file watcher, the
    // mount watching and any pending retry or restart; from then on the index work queued and
    // not yet begun does nothing and the work under way stops, each leaving what it owes for
    // the next start (a walk still owed, a batch of changes the position has not passed, the
    // pages of a removal or an emptying, a merge). The engine indexes no more. Safe to call twice.
    void stopIndexing();
    // The fingerprint of the configuration last started.
    std::optional<std::string> currentFingerprint() const;
    // Whether the document's reading once hung or crashed, so that it is no longer read
    // (as the extraction guard keeps it on disk). Any thread.
    bool isPoisoned(const std::string& path) const;

    // MARK: Status

    // Called on the main thread after `status` changed; set once, before work starts.
    std::function<void()> onStatusChange;
    // Called on the main thread after a refresh changed the scripts or the Shortcuts, so that
    // a query already typed can be searched again; set once, before work starts.
    std::function<void()> onUserActionsChange;
    // The status-menu line and the question-search status (main thread only).
    const std::string& status() const { return status_; }
    // Whether the index is waiting for room on the disk (see create).
    bool indexWaitsForRoom() const { return indexWaitsForRoom_.load(); }
    const std::string& passageStatus() const { return passageStatus_; }

    // MARK: Question search (main thread unless said otherwise)

    // Starts a passage run on the passages queue when question search is on (catch-up with
    // the file index, then the embedding pass); stops the running one when it is off.
    void updatePassages(const TarvelloSettings& settings);
    // The installed model changed: the loaded one is dropped (and with no model installed
    // any more, the passage vectors deleted); then a passage run starts.
    void modelChanged(const TarvelloSettings& settings);
    // Stops passage work and deletes every stored passage; the catch-up starts again only
    // with the next passage run.
    void clearPassages();
    // The read-only passage store, opened when "passages.db" exists; nothing otherwise (no
    // file is created). Only while holding readerLock().
    PassageStore* passageStoreForSearch();
    // The loaded embedding model, loading it when needed; nothing when none is installed or
    // it does not load. Any thread but the main one; counts as use of the model.
    std::shared_ptr<LoadedModel> modelEmbedder();
    // A passage run is executing.
    bool passagesRunning() const { return passagesRunning_.load(); }
    // Composes the status line (index queue only), hands it to the main thread, where it is
    // stored in `status` before onStatusChange runs, and returns it.
    std::string refreshStatus(const std::optional<std::string>& extra = std::nullopt);
    // Queues refreshStatus() on the index queue.
    void updateStatus();

    // MARK: Fields shared with the scans and the shell

    const std::string& dataFolder() const { return services_.dataFolder; }
    std::string modelsFolder() const;
    SerialQueue& indexQueue() { return *indexQueue_; }
    SerialQueue& passagesQueue() { return *passagesQueue_; }
    SerialQueue& actionsQueue() { return *actionsQueue_; }
    SerialQueue& fsEventsQueue() { return *fsEventsQueue_; }
    // The writer: only on the index queue.
    FileIndex& writer() { return *writer_; }
    // The reader: only while holding readerLock().
    FileIndex& reader() { return *reader_; }
    std::mutex& readerLock() { return readerLock_; }
    StopFlag& cancelScan() { return cancelScan_; }
    StopFlag& cancelPassages() { return cancelPassages_; }
    // True while the meaning pass may skip files that already have a vector (index queue).
    bool reuseVectors() const { return reuseVectors_; }
    void setReuseVectors(bool reuse) { reuseVectors_ = reuse; }
    // Folders the last scan could not read (index queue only).
    std::vector<std::string>& unreadable() { return unreadable_; }
    // Opens or closes meaning search (nothing: closed).
    void setMeaningSearch(std::shared_ptr<MeaningSearch> meaning);
    std::shared_ptr<MeaningSearch> meaningSearch() const;
    // What the scanner calls with each file it wrote while meaning search is open: the
    // file's vector is made and stored (index queue). Nothing while it is closed.
    Scanner::OnIndexed meaningStep();
    // Copies of the lists last found.
    std::vector<UserScript> userScripts() const;
    std::vector<ShortcutItem> userShortcuts() const;

  private:
    // What one search job carries: copies taken on the main thread.
    struct SearchRequest {
        std::string text;
        bool forced = false;
        TarvelloSettings settings;
        std::optional<std::string> clipboardText;
        ClipStore clips;
        std::vector<RunningApp> running;
        std::vector<UserScript> scripts;
        std::vector<ShortcutItem> shortcuts;
    };

    std::vector<Suggestion> performSearch(const SearchRequest& request);
    std::vector<Hit> meaningHits(std::vector<Hit> hits, const std::vector<std::string>& terms, int limit,
                                 Date now);
    std::vector<Suggestion> withAnswers(std::vector<Suggestion> rows, const SearchRequest& request, Date now);
    void removeGone(std::vector<std::string> paths);
    // Records, once per run, that SQLite found the index damaged while it was in use.
    void reportDamage(const IndexError& error);

    // Indexing steps; the ones named "OnQueue" run on the index queue.
    void prepareIndexOnQueue(const TarvelloSettings& settings, bool emptyForNewVersion);
    // Holds the index to the settings, whatever the catch-up marks say (at every start and
    // at the end of every walk, so that an edit a quit or a kill kept from the engine still
    // takes effect): rows where the index may hold none go, from the passage store too;
    // contents no longer read are dropped; and, when `mayRead`, files stored unread where
    // contents are read now are read. A range of paths at a time (IndexReconciliation.cpp).
    void reconcileOnQueue(const TarvelloSettings& settings, bool mayRead);
    IndexCoverage::Plan coveragePlan(const TarvelloSettings& settings) const;
    // Asked between two files by the index queue's long work (walks, event batches, the
    // reconciliation): takes the urgent work waiting, and answers whether to stop.
    bool stopRequestedOnQueue();
    // Forgets the learning when asked to, committing the open batch with it; a commit that
    // fails stops the work under way (it is then not taken for done).
    void takeUrgentWorkOnQueue();
    // The passage store forgets the documents in the ranges (passages queue; nothing when
    // there is no passage store).
    void forgetPassagesOnQueue(const pathranges::Ranges& ranges);
    // With question search off no passage run forgets the documents that left the index:
    // this does (once while one waits), unless a walk is owed.
    void forgetGonePassages();
    void forgetGonePassagesOnQueue();
    // The passage writer, opened when the passage store exists (passages queue); false when
    // there is none to forget from.
    bool passageWriterOpenOnQueue();
    void scanOnQueue(const TarvelloSettings& settings, const std::optional<std::string>& fingerprint,
                     std::uint64_t startID);
    void deferScan(const TarvelloSettings& settings, const std::optional<std::string>& fingerprint);
    // Schedules `work` on one of the engine's timers, unless the quit has begun: then nothing
    // (the engine's end drops the timers while work under way may still come here). Any thread.
    void scheduleUnlessQuitting(const std::unique_ptr<WorkTimer>& timer, std::chrono::milliseconds delay,
                                std::function<void()> work);
    // Schedules the full walk that a batch not stored in full owes (once while one waits).
    void walkSoonAfterFailedBatch(const TarvelloSettings& settings,
                                  const std::optional<std::string>& fingerprint);
    void handleEvents(const EventBatch& batch, const TarvelloSettings& settings,
                      const std::optional<std::string>& fingerprint, const ScanConfig& config);
    bool rescanSubtrees(const TarvelloSettings& settings, const ScanConfig& config, const EventBatch& batch,
                        const std::optional<std::string>& fingerprint);
    // Starts a passage run for changed files, unless one is already waiting to start.
    void passagesAfterChanges(const TarvelloSettings& settings);
    void configureSemantic(const TarvelloSettings& settings);
    // The name index saved for the command-line search (index queue): written when it
    // changed since it was last written, and looked at again after namesFileCheckDelay
    // (written then when enough changes, or any removal, settled).
    void saveNamesOnQueue();
    // Once the names are loaded: saved unless the file the engine left when it last went
    // holds them already, and the first look scheduled.
    void namesLoadedOnQueue();
    void checkNamesOnQueue();
    void scheduleNamesCheck();
    // The passage run and its helpers (passages queue).
    void runPassagesOnQueue(const TarvelloSettings& settings);
    void openPassageStoresOnQueue(bool withReader);
    // Hands a new question-search status to the main thread; `notify` calls onStatusChange.
    void announcePassages(std::string text, bool notify);
    // Takes the rows in the ranges out of the index `removalPage` rows at a time, each page
    // committed and the next queued behind the work waiting meanwhile (an event batch, a
    // quit), so that a large folder taken out of the settings holds nothing up. Only for
    // rows no walk puts back: those under no folder the index covers, or left out. What a
    // quit leaves is taken out at the next start or walk; but the first page of each removal
    // is taken even while the program quits, whatever other removal is under way.
    void removeInPagesOnQueue(const pathranges::Ranges& ranges);
    void removalPageOnQueue();
    // Merges the full-text index once no removal is under way and the rows removed since its
    // last merge reach `mergeAfterRemovedRows`, or a folder's rows went (their words stay
    // readable in the file until merged away); then cuts the log back, so that no page of
    // removed text stays in it. A step at a time, each queued behind the work waiting
    // meanwhile; a quit leaves the rest to the next start. A failure is ignored (the next
    // removal or start tries again). The first step gathers every segment the index holds;
    // the steps after it carry on with those (FileIndex::mergeFullTextStep).
    void mergeAfterRemovalsOnQueue();
    void mergeStepOnQueue(bool gather);
    // A large removal also merges on its way, a step between two of its pages, from each time
    // the rows it took out outweigh those left `removedPerKeptRow` times
    // (FileIndex::removedOutweighKept): no step of the merge at its end then reads the entries
    // of most of the index at once, and no page waits for a merge to end.
    void mergeStepAmidRemovalOnQueue(bool gather);
    // Takes out, a page at a time queued like a removal's, the rows an emptying set aside;
    // what a quit leaves is taken out after the next start.
    void removeEmptiedOnQueue();
    // The same merge for the passage store once a removal owes it (passages queue).
    void mergePassagesOnQueue();
    // Cuts the index's write-ahead log back to nothing once it holds more than
    // `idleLogBytes`: after a walk, and at each look of the names check, so that an idle
    // index keeps no large log on disk. A reader that keeps the log defers it to the next look.
    void settleLogOnQueue();
    // Empties the index, and the meaning store too when asked.
    void emptyIndexOnQueue(bool clearMeaning);
    void announce(std::string line);
    void mountsChanged();
    // Removes the trees of these folders (standard form) that the configuration no longer
    // covers; a folder that lies in a root still indexed keeps its rows.
    void removeUncovered(const std::vector<std::string>& folders, const ScanConfig& now);
    std::string fingerprintOf(const TarvelloSettings& settings, const ScanConfig& config) const;
    EnergyPolicy::Verdict energyVerdict() const;
    // Whether the disk of the data folder has room for the work that writes there (an
    // unknown amount counts as room: the writes then tell).
    bool dataDiskHasRoom() const;
    // The stand-in index of an engine whose index waits for room.
    static OpenedIndex standInIndex();
    // While the index waits for room: the applications are walked into the stand-in, and
    // the free space is looked at until the index opens.
    void startWaitingForRoom(const TarvelloSettings& settings);
    void lookForRoom(const TarvelloSettings& settings);
    void openIndexWithRoomOnQueue(const TarvelloSettings& settings);
    // What scans take from the system: the running system's, with the engine's application names.
    Scanner::Environment scanEnvironment() const;
    // The extractor of one scan, rescan or event batch under these settings.
    std::unique_ptr<ContentExtractor> extractorFor(const TarvelloSettings& settings);
    // The guard, made on first use (index queue only).
    ExtractionGuard& extractionGuard();
    std::vector<std::string> resolvedRoots(const std::vector<std::string>& roots) const;
    std::int64_t contentVersion() const;
    // Removes the partial copies of the data folder's files that saves cut short left (start only).
    void removeLeftoverTemporaries() const;
    // Writes `copy` unless a newer write or deletion has been issued since `generation`.
    void writeClipsIfNewest(const ClipStore& copy, const ClipPolicy& policy, std::uint64_t generation);
    // Drops the copy a pending save would have written.
    void dropClipSnapshot();
    Date now() const;

    EngineServices services_;
    RowSources rowSources_;

    std::unique_ptr<FileIndex> writer_;
    std::unique_ptr<FileIndex> reader_;
    std::mutex readerLock_;
    std::shared_ptr<MeaningSearch> semantic_;
    mutable std::mutex semanticLock_;

    ClipStore clips_;           // main thread only
    ClipPolicy lastClipPolicy_; // main thread only
    std::optional<std::string> clipHistorySetAside_;
    ClipSaveSchedule clipSaveSchedule_; // main thread only
    std::uint64_t clipGeneration_ = 0;  // main thread only: the newest write or deletion issued
    std::mutex clipWriteLock_;          // guards clipWritten_ and every write of the file
    // What the pending save writes, brought up to date with each copy (so that a copy costs no
    // copy of every text) and taken by the save when its time comes.
    std::mutex clipSnapshotLock_;             // guards clipSnapshot_
    std::shared_ptr<ClipStore> clipSnapshot_; // nothing once taken or dropped
    std::uint64_t clipWritten_ = 0;           // the generation of the last write or deletion done

    std::atomic<bool> damageReported_{false};
    StopFlag cancelScan_;
    StopFlag cancelPassages_;
    bool reuseVectors_ = false;
    std::string passageStatus_;
    std::string status_;
    std::vector<std::string> unreadable_;
    std::unique_ptr<ExtractionGuard> extractionGuard_; // made by the first scan or passage run that reads
    std::mutex extractionGuardLock_;                   // guards the making of the guard
    std::shared_ptr<const ReaderProcess> documentReader_;
    std::optional<std::pair<std::int64_t, Date>> vectorCount_; // index queue only

    std::unique_ptr<PassageStore> passageWriter_;    // passages queue
    std::unique_ptr<PassageStore> passageReader_;    // readerLock_
    std::unique_ptr<PassageIndexer> passageIndexer_; // passages queue
    std::atomic<bool> passagesRunning_{false};
    // A passage run asked for by file-system changes is queued and has not started.
    std::atomic<bool> passageRunWaiting_{false};
    // Forgetting the passages of documents gone from the index is queued and has not started.
    std::atomic<bool> passageForgetWaiting_{false};
    // Forget Learned Choices was asked for and is not written yet.
    std::atomic<bool> forgetPending_{false};
    // The rows still to be taken out a page at a time, and whether the next page is queued
    // (index queue only).
    pathranges::Ranges removalsLeft_;
    bool removalQueued_ = false;
    // The ranges of removals whose first page is not taken yet (index queue only).
    pathranges::Ranges firstPagesOwed_;
    // A merge step, and a page of the rows an emptying set aside, is queued (index queue only).
    bool mergeQueued_ = false;
    bool emptiedQueued_ = false;
    // A merge goes on between the pages of the removal under way (index queue only).
    bool mergeAmidRemoval_ = false;
    bool passageMergeQueued_ = false; // passages queue only
    // Counts the forgettings asked for (main thread), so that a use recorded before one and
    // still waiting is dropped.
    std::atomic<std::uint64_t> forgetGeneration_{0};
    // The timers the work on the queues schedules go through scheduleUnlessQuitting.
    std::unique_ptr<WorkTimer> passageRetry_; // its own lock
    std::unique_ptr<WorkTimer> roomCheck_;    // its own lock
    std::atomic<bool> indexWaitsForRoom_{false};
    // A full walk is queued or unfinished: the index may not list every file yet, so the
    // passage catch-up forgets nothing.
    std::atomic<bool> walkOwed_{false};

    std::unique_ptr<CatchUpLedger> ledger_;
    std::shared_ptr<EventCounter> eventCounter_;
    mutable std::mutex fingerprintLock_;
    std::optional<std::string> currentFingerprint_; // fingerprintLock_
    std::unique_ptr<FileWatcher> watcher_;          // main thread
    std::unique_ptr<WorkTimer> energyRetry_;        // its own lock
    std::unique_ptr<WorkTimer> volumeWork_;         // main thread
    std::unique_ptr<WorkTimer> failedBatchWalk_;    // its own lock
    std::mutex namesFileLock_;
    std::unique_ptr<WorkTimer> namesFileTimer_; // namesFileLock_
    std::optional<std::uint64_t> namesSaved_;   // index queue: the change count last written
    std::uint64_t namesRemovalsSaved_ = 0;      // index queue: the removal count last written
    std::uint64_t namesSeen_ = 0;               // index queue: the change count at the last look
    Date namesSavedAt_;                         // index queue
    // A walk after a failed batch is scheduled and has not run yet: later failures wait for
    // it instead of pushing it back.
    std::atomic<bool> failedBatchWalkPending_{false};
    bool watchingDrives_ = false;                                    // main thread
    bool started_ = false;                                           // main thread: start() has run
    std::function<std::optional<TarvelloSettings>()> driveSettings_; // main thread
    // Counts the starts; a pending energy retry of an earlier start does nothing, so it
    // never walks with settings that have since changed (the new start decides anew).
    std::atomic<std::uint64_t> startGeneration_{0};
    // Set as the quit begins (stopIndexing, or the engine going), under timersLock_: the index
    // work queued does nothing, the work under way stops, and no timer is scheduled any more.
    StopFlag closing_;
    std::mutex timersLock_;

    mutable std::mutex actionsLock_;
    std::vector<UserScript> userScripts_;
    std::vector<ShortcutItem> userShortcuts_;
    std::optional<std::vector<std::string>> scriptPathsSeen_;
    std::optional<Date> shortcutsCheckedAt_;
    bool actionsRefreshing_ = false;

    // Declared last: destroyed first, each finishing its queued work while the fields
    // above still exist.
    std::unique_ptr<SerialQueue> fsEventsQueue_;
    std::unique_ptr<SerialQueue> passagesQueue_;
    std::unique_ptr<SerialQueue> actionsQueue_;
    std::unique_ptr<SerialQueue> indexQueue_;
};

} // namespace tarvello
