#pragma once
// The one live settings record of the running program, and the one place that persists it:
// every change is written to the defaults store at once under "tarvello.settings.v1" (as a
// JSON object, result limit and clipboard limits clamped). A change the defaults store refuses
// (the stored settings would grow past what it reads at start) is undone: the record stays
// as it was and changeRefused() says why. A change whose write fails stays in force for the
// run and saveFailed() says so with the system's reason (once, until a write succeeds again);
// the file stays as it was, whole. Also publishes which hot-key slots failed to
// register at the last application of the settings. Main thread only.
//
// A change of a large stored record (writeLaterFrom bytes or more in the file, such as
// thousands of snippets) costs the main thread no encoding and no write: the record is handed
// to the defaults store's writer thread, which encodes it and writes the file. Its size is
// known beforehand (StoredSettingsSize): a change the file could not hold is refused before it
// is in force, and changeRefused() says why, so no edit made after it goes with it. A change
// kept is in force at once; should the store still refuse it (other keys grew meanwhile), the
// record goes back to the one stored (when nothing changed since) and changeRefused() says why;
// a failed write is said by saveFailed() as above.
//
// A stored record read with values it could not take (an unreadable element of a list, a value
// of the wrong type, a record that is no object) loses them at the first write. Before that
// write the defaults file as it was is copied beside it, once, and unreadableSetAside() says
// where the copy is.

// moc cannot parse the C++20 standard headers these bring in; it needs only the names.
#ifndef Q_MOC_RUN
#include "Settings/StoredSettingsSize.h"
#include "Settings/TarvelloSettings.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"
#endif

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tarvello {

// A record made ready to be kept off the main thread (SettingsStore::prepare): clamped, encoded
// and checked for size, so keeping it costs the main thread no encoding and no write.
class PreparedSettings {
  private:
    friend class SettingsStore;
    PreparedSettings() = default;
    TarvelloSettings settings_;
    std::optional<DefaultsStore::Prepared> value_; // none when it could not be encoded
};

class SettingsStore : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* defaultsKey = "tarvello.settings.v1";
    // A stored record at least this large is encoded and written off the main thread.
    static constexpr std::size_t writeLaterFrom = 1024 * 1024;

    // Reads the stored record; a missing or unreadable one gives the defaults (the unreadable
    // value stays stored until the first change). Writes nothing. `defaults` must outlive the
    // store; `clock` dates a copy of the file set aside (the system clock when null).
    explicit SettingsStore(DefaultsStore& defaults, QObject* parent = nullptr,
                           std::shared_ptr<const Clock> clock = nullptr);
    ~SettingsStore() override;

    // How a change was saved: nothing when written, else the message saying why not (translated).
    using Saved = std::function<void(const std::optional<std::string>& failure)>;

    const TarvelloSettings& settings() const { return settings_; }
    // The file the record is kept in (the defaults store's).
    const std::string& filePath() const { return defaults_.path(); }
    // Every assignment counts as a change, even of an equal record, and is saved; the
    // clipboard limits are clamped. False when the change was refused (the record is unchanged).
    // While an import is being saved, the record is kept once the import has ended, never
    // holding this thread meanwhile (true is returned at once): a record made from the one in
    // force during the import is then refused, and says why, when the import was kept (it would
    // undo it). Edits that change a few fields go through update().
    bool setSettings(const TarvelloSettings& settings);
    // Clamps and encodes the record for setPrepared; any thread.
    static PreparedSettings prepare(TarvelloSettings settings);
    // As setSettings, for a record prepared before (an import): the record is written in the
    // background (DefaultsStore::flush waits for it) and takes effect only once it is in the file.
    // While it is being saved, importing() is true and no edit is made beside it: every edit
    // waits, without holding this thread, until the write has ended and the defaults store
    // holds the import or (when its write failed) the record before it again, then is made on
    // the record as it is. So a failed import leaves the record and the file as they were, and
    // a saved one is exactly the record given. `done` is called on this thread once the write
    // has ended (saveFailed() is emitted in its place when there is none; a failure told to
    // `done` is not said again until a write succeeds); never when the change is refused. A
    // record given while another import is being saved is given once that one has ended.
    bool setPrepared(PreparedSettings prepared, Saved done = nullptr);
    // Whether an import's record is being saved now (see setPrepared).
    bool importing() const { return import_ != nullptr; }
    // Runs `step` now when no import is being saved, else on this thread once it has ended and
    // the record is the import or the one before it, in order with the edits waiting for it.
    void whenNoImport(std::function<void()> step);
    // Changes fields in place: one change, saved once; false when refused. While an import is
    // being saved, the change is made once it has ended, on the record as it is then (the
    // import, or the one before it when the import failed): true is returned at once, and a
    // refusal then is said by changeRefused(). `change` is kept until then, so it holds copies
    // of what it needs, never references to the caller's locals.
    bool update(const std::function<void(TarvelloSettings&)>& change);

    // The hot-key slots (0 panel, 1 clipboard history) whose registration failed. Never saved.
    const std::set<int>& unavailable() const { return unavailable_; }
    void setUnavailable(const std::set<int>& failed);

  signals:
    void settingsChanged();
    void unavailableChanged();
    // An import began or ended being saved (importing()).
    void importingChanged();
    // A change was not kept; the message says why (translated).
    void changeRefused(const QString& message);
    // A change could not be written to the file; the message says why (translated).
    void saveFailed(const QString& message);
    // Some stored values could not be read and the first write leaves them out: the defaults
    // file as it was is kept at `copy`. Once a run.
    void unreadableSetAside(const QString& copy);

  private:
    // Before the first write that leaves out stored values that could not be read, copies the
    // file aside; false, after putting `previous` back and saying why, when it cannot.
    bool keepUnreadable(TarvelloSettings& previous);
    // Clamps and saves the record, or puts `previous` back when the store refuses it.
    bool keep(TarvelloSettings previous);
    // Whether the stored record is large enough to be encoded and written off the main thread.
    bool writesLater() const;
    // Clamps the record and hands it to the defaults store's writer (the change is in force), or
    // puts `previous` back and says why when the file could not hold it.
    bool keepLater(TarvelloSettings previous);
    // The end of the background encoding and write of the change numbered `change`, `record`.
    void laterEnded(const std::optional<DefaultsStore::Failure>& failure, std::uint64_t change,
                    const TarvelloSettings& record);
    // The defaults store now holds `record`, kept as the change numbered `change`.
    void stored(const TarvelloSettings& record, std::uint64_t change);
    // Puts `previous` back after a refusal and says why; false.
    bool refuse(TarvelloSettings previous);
    // Says a failed write once, until a write succeeds again.
    void saved(const std::optional<DefaultsStore::WriteFailed>& failure);
    // An import being saved: told by the writer thread how its write ended.
    struct ImportSave;
    // Takes the end of the import's write in, once it has ended (once), then runs the steps
    // that waited for it.
    void importEnded(const std::shared_ptr<ImportSave>& save);
    // Runs the steps waiting for the end of an import, until one starts another.
    void runWaitingSteps();
    // Hands the record as it is now to the writer, as change number `change`.
    void putRecordLater(std::uint64_t change);
    static std::string saveFailureMessage(const DefaultsStore::WriteFailed& failure);

    DefaultsStore& defaults_;
    std::shared_ptr<const Clock> clock_;
    std::set<int> unavailable_;
    TarvelloSettings settings_;
    // What the defaults store holds (clamped), to go back to when a change written in the
    // background is refused; its lists are shared with the record, so it costs no copy.
    TarvelloSettings stored_;
    std::uint64_t storedChange_ = 0; // the change stored_ holds
    bool unreadableToKeep_ = false;  // stored values could not be read; no copy made yet
    std::uint64_t changes_ = 0;      // changes kept so far
    bool saveFailing_ = false;       // the last write failed and was said
    std::shared_ptr<ImportSave> import_; // the import being saved, if any
    std::deque<std::function<void()>> afterImport_; // steps waiting for its end, in order
    StoredSettingsSize sizes_{2}; // the record's size in the defaults file, as it changes
};

} // namespace tarvello
