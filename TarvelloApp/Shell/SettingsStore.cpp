#include "Shell/SettingsStore.h"

#include "Localization/Localization.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace tarvello {
namespace {

// The stored record, and how many stored values it could not take (one for a record that is
// no object at all).
SettingsReading load(const DefaultsStore& defaults) {
    const std::optional<DefaultsStore::Text> stored = defaults.getText(SettingsStore::defaultsKey);
    if (!stored) return {};
    try {
        return readSettingsText(stored->value());
    } catch (const std::exception&) {
        return {TarvelloSettings(), 1};
    }
}

} // namespace

struct SettingsStore::ImportSave {
    TarvelloSettings record;  // the import, as it takes effect once written
    std::uint64_t change = 0; // the change it is
    bool hadRecord = false;   // whether the defaults store held a record before it
    Saved done;
    std::mutex lock; // guards what the writer thread tells
    bool ended = false;
    std::optional<DefaultsStore::WriteFailed> failure;
    bool taken = false; // its end was taken in (main thread)
};

SettingsStore::SettingsStore(DefaultsStore& defaults, QObject* parent, std::shared_ptr<const Clock> clock)
    : QObject(parent), defaults_(defaults),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
    SettingsReading reading = load(defaults);
    settings_ = std::move(reading.settings);
    stored_ = settings_;
    unreadableToKeep_ = reading.unreadable > 0;
}

void SettingsStore::stored(const TarvelloSettings& record, std::uint64_t change) {
    if (change < storedChange_) return; // a newer change was kept meanwhile
    stored_ = record.clamped();
    storedChange_ = change;
}

bool SettingsStore::setSettings(const TarvelloSettings& settings) {
    if (!import_) {
        waitForImport();
    } else {
        // The record given was made from the one in force while the import is saved; once the
        // import is kept, it would undo it.
        const TarvelloSettings seen = settings_;
        waitForImport();
        if (!(settings_ == seen)) {
            // Translators: An edit of the settings made while an import was being saved was not
            // kept: the import replaced the settings it was made on.
            emit changeRefused(QString::fromStdString(
                l10n::tr("Imported settings replaced yours meanwhile. Make the change again.")));
            return false;
        }
    }
    if (writesLater()) {
        if (&settings != &settings_) settings_ = settings;
        return keepLater();
    }
    TarvelloSettings previous = settings_;
    settings_ = settings; // may be settings_ itself
    if (!keepUnreadable(previous)) return false;
    return keep(std::move(previous));
}

bool SettingsStore::update(const std::function<void(TarvelloSettings&)>& change) {
    waitForImport();
    if (writesLater()) {
        change(settings_);
        return keepLater();
    }
    TarvelloSettings previous = settings_;
    change(settings_);
    if (!keepUnreadable(previous)) return false;
    return keep(std::move(previous));
}

bool SettingsStore::keepUnreadable(TarvelloSettings& previous) {
    if (!unreadableToKeep_) return true;
    if (!fileio::exists(defaults_.path())) {
        unreadableToKeep_ = false; // gone meanwhile: nothing is left to keep
        return true;
    }
    auto copy = fileio::copyAside(defaults_.path(), clock_->now(), ".unreadable");
    if (const auto* failure = std::get_if<fileio::CopyFailure>(&copy)) {
        settings_ = std::move(previous);
        emit changeRefused(QString::fromStdString(saveFailureMessage({failure->reason})));
        return false;
    }
    unreadableToKeep_ = false;
    emit unreadableSetAside(QString::fromStdString(std::get<std::string>(copy)));
    return true;
}

void SettingsStore::setUnavailable(const std::set<int>& failed) {
    unavailable_ = failed;
    emit unavailableChanged();
}

bool SettingsStore::keep(TarvelloSettings previous) {
    settings_.clipboard.clamp();
    std::optional<DefaultsStore::Failure> failure;
    bool encoded = false;
    try {
        failure = defaults_.put(defaultsKey, settings_.clamped());
        encoded = true;
    } catch (const std::exception&) {
        // an encoding failure leaves the previous stored value
    }
    if (failure && std::holds_alternative<DefaultsStore::TooLarge>(*failure))
        return refuse(std::move(previous));
    ++changes_;
    if (encoded) stored(settings_, changes_);
    emit settingsChanged();
    const auto* writeFailed = failure ? std::get_if<DefaultsStore::WriteFailed>(&*failure) : nullptr;
    saved(writeFailed ? std::optional(*writeFailed) : std::nullopt);
    return true;
}

bool SettingsStore::writesLater() const {
    return defaults_.storedBytes(defaultsKey) >= writeLaterFrom;
}

bool SettingsStore::keepLater() {
    if (unreadableToKeep_) {
        // Once a run at most: what the store holds, to go back to when no copy can be made.
        TarvelloSettings kept = stored_;
        if (!keepUnreadable(kept)) return false;
    }
    settings_.clipboard.clamp();
    const std::uint64_t change = ++changes_;
    putRecordLater(change);
    emit settingsChanged();
    return true;
}

void SettingsStore::putRecordLater(std::uint64_t change) {
    // The writer encodes this copy (its lists shared with the record until one of them
    // changes); the record itself stays free to change meanwhile.
    auto record = std::make_shared<const TarvelloSettings>(settings_);
    defaults_.putLater(
        defaultsKey,
        [record] {
            return DefaultsStore::prepareText(
                defaultsKey, [&](std::string& out) { return appendStoredSettings(out, *record, 2); },
                DefaultsStore::maxFileBytes + 1);
        },
        [this, change, record](const std::optional<DefaultsStore::Failure>& failure) {
            // Told on the writer thread; answered on this one.
            QMetaObject::invokeMethod(
                this,
                [this, change, record, failure] {
                    if (restoring_ == change) restoring_ = 0;
                    laterEnded(failure, change, *record);
                },
                Qt::QueuedConnection);
        });
}

void SettingsStore::laterEnded(const std::optional<DefaultsStore::Failure>& failure, std::uint64_t change,
                               const TarvelloSettings& record) {
    if (failure && std::holds_alternative<DefaultsStore::TooLarge>(*failure)) {
        if (changes_ == change) {
            // Nothing changed since: the record goes back to the one stored, so nothing that
            // was not kept is shown as kept. (A later change would have been refused with it.)
            settings_ = stored_;
            ++changes_;
            emit settingsChanged();
        }
        emit changeRefused(QString::fromStdString(DefaultsStore::tooLargeMessage()));
        return;
    }
    // Kept by the store (a failed write keeps it in force for the run, as a change does).
    stored(record, change);
    const auto* writeFailed = failure ? std::get_if<DefaultsStore::WriteFailed>(&*failure) : nullptr;
    saved(writeFailed ? std::optional(*writeFailed) : std::nullopt);
}

PreparedSettings SettingsStore::prepare(TarvelloSettings settings) {
    PreparedSettings prepared;
    settings.clipboard.clamp();
    try {
        prepared.value_ = DefaultsStore::prepare(defaultsKey, settings.clamped());
    } catch (const std::exception&) {
        // an encoding failure leaves the previous stored value
    }
    prepared.settings_ = std::move(settings);
    return prepared;
}

bool SettingsStore::setPrepared(PreparedSettings prepared, Saved done) {
    waitForImport();
    TarvelloSettings previous = settings_;
    if (!keepUnreadable(previous)) return false;
    if (!prepared.value_) {
        // Could not be encoded: in force, and the previous stored value stays.
        settings_ = std::move(prepared.settings_);
        ++changes_;
        if (done) done(std::nullopt);
        emit settingsChanged();
        return true;
    }
    auto save = std::make_shared<ImportSave>();
    save->record = std::move(prepared.settings_);
    save->change = ++changes_;
    save->hadRecord = defaults_.has(defaultsKey);
    save->done = std::move(done);
    // Told on the writer thread (or at once, when the file holds the record already); taken in
    // on this one, or by an edit that waits for it.
    auto written = [this, save](const std::optional<DefaultsStore::WriteFailed>& failure) {
        {
            const std::lock_guard hold(save->lock);
            save->ended = true;
            save->failure = failure;
        }
        QMetaObject::invokeMethod(
            this,
            [this, save] {
                importEnded(save);
                if (!save->done) return;
                // The caller says the failure itself: it counts as said, until a write succeeds.
                std::optional<std::string> message;
                if (save->failure) message = saveFailureMessage(*save->failure);
                save->done(message);
            },
            Qt::QueuedConnection);
    };
    import_ = save;
    if (defaults_.put(std::move(*prepared.value_), std::move(written))) {
        import_.reset();
        --changes_;
        return refuse(std::move(previous));
    }
    emit importingChanged();
    return true;
}

void SettingsStore::waitForImport() {
    if (import_) {
        const std::shared_ptr<ImportSave> save = import_;
        // The write has ended, and told so, once the defaults store has written every change.
        defaults_.flush();
        importEnded(save);
    }
    if (restoring_) {
        // A failed import's record handed back is kept by the defaults store before any edit:
        // an edit it refuses would otherwise leave the import there, to be written next time.
        defaults_.flush();
        restoring_ = 0;
    }
}

void SettingsStore::importEnded(const std::shared_ptr<ImportSave>& save) {
    {
        const std::lock_guard hold(save->lock);
        if (!save->ended || save->taken) return;
        save->taken = true;
    }
    if (import_ == save) import_.reset();
    if (save->failure) {
        // The record stays as it was; the defaults store, which holds the import, gets it back.
        if (save->done)
            saveFailing_ = true; // said by the caller
        else
            saved(save->failure);
        restoreStored(save->hadRecord);
    } else {
        settings_ = save->record;
        stored(settings_, save->change);
        saveFailing_ = false;
        emit settingsChanged();
    }
    emit importingChanged();
}

void SettingsStore::restoreStored(bool hadRecord) {
    if (!hadRecord) {
        defaults_.removeAndWriteLater(defaultsKey);
        return;
    }
    // Encoding the whole record again would hold this thread for seconds: the writer thread does.
    const std::uint64_t change = ++changes_;
    restoring_ = change;
    putRecordLater(change);
}

bool SettingsStore::refuse(TarvelloSettings previous) {
    settings_ = std::move(previous);
    emit changeRefused(QString::fromStdString(DefaultsStore::tooLargeMessage()));
    return false;
}

void SettingsStore::saved(const std::optional<DefaultsStore::WriteFailed>& failure) {
    // Said once, not at every keystroke of a field, until a write succeeds again.
    if (!failure) {
        saveFailing_ = false;
        return;
    }
    if (saveFailing_) return;
    saveFailing_ = true;
    emit saveFailed(QString::fromStdString(saveFailureMessage(*failure)));
}

std::string SettingsStore::saveFailureMessage(const DefaultsStore::WriteFailed& failure) {
    // Translators: A change of the settings was not written. The argument is the reason, such as
    // "No space left on device".
    return l10n::trf("Tarvello's settings could not be saved: %@", {failure.reason});
}

SettingsStore::~SettingsStore() {
    // Every write of this store's changes has ended, and told it, before it goes.
    defaults_.flush();
}

} // namespace tarvello
