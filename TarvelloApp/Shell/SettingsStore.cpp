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
    if (import_) {
        // The record given was made from the one in force while the import is saved; once the
        // import is kept, it would undo it.
        whenNoImport([this, settings, seen = settings_] {
            if (!(settings_ == seen)) {
                // Translators: An edit of the settings made while an import was being saved was
                // not kept: the import replaced the settings it was made on.
                emit changeRefused(QString::fromStdString(
                    l10n::tr("Imported settings replaced yours meanwhile. Make the change again.")));
                return;
            }
            setSettings(settings);
        });
        return true;
    }
    TarvelloSettings previous = settings_;
    settings_ = settings; // may be settings_ itself
    if (writesLater()) return keepLater(std::move(previous));
    if (!keepUnreadable(previous)) return false;
    return keep(std::move(previous));
}

bool SettingsStore::update(const std::function<void(TarvelloSettings&)>& change) {
    if (import_) {
        whenNoImport([this, change] { update(change); });
        return true;
    }
    TarvelloSettings previous = settings_;
    change(settings_);
    if (writesLater()) return keepLater(std::move(previous));
    if (!keepUnreadable(previous)) return false;
    return keep(std::move(previous));
}

void SettingsStore::whenNoImport(std::function<void()> step) {
    if (!import_) {
        step();
        return;
    }
    afterImport_.push_back(std::move(step));
}

void SettingsStore::runWaitingSteps() {
    while (!import_ && !afterImport_.empty()) {
        std::function<void()> step = std::move(afterImport_.front());
        afterImport_.pop_front();
        step();
    }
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

bool SettingsStore::keepLater(TarvelloSettings previous) {
    // Refused before it is in force when the file could not hold it: no edit made after it is
    // handed over with it, to be refused with it.
    const StoredSettingsSize::Size size = sizes_.of(settings_);
    if (!defaults_.fits(defaultsKey, size.bytes, size.values)) return refuse(std::move(previous));
    if (!keepUnreadable(previous)) return false;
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
                [this, change, record, failure] { laterEnded(failure, change, *record); },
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
    if (import_) {
        auto waiting = std::make_shared<PreparedSettings>(std::move(prepared));
        whenNoImport([this, waiting, done = std::move(done)]() mutable {
            setPrepared(std::move(*waiting), std::move(done));
        });
        return true;
    }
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
    save->done = std::move(done);
    // Told on the writer thread (or at once, when the file holds the record already), once the
    // defaults store holds the import or, when its write failed, the record before it again;
    // taken in on this one.
    auto written = [this, save](const std::optional<DefaultsStore::WriteFailed>& failure) {
        {
            const std::lock_guard hold(save->lock);
            save->ended = true;
            save->failure = failure;
        }
        QMetaObject::invokeMethod(
            this,
            [this, save] {
                // The caller says the failure itself: it counts as said, until a write succeeds.
                std::optional<std::string> message;
                if (save->failure) message = saveFailureMessage(*save->failure);
                const Saved done = save->done;
                importEnded(save);
                if (done) done(message);
            },
            Qt::QueuedConnection);
    };
    import_ = save;
    if (defaults_.putIfWritten(std::move(*prepared.value_), std::move(written))) {
        import_.reset();
        --changes_;
        return refuse(std::move(previous));
    }
    emit importingChanged();
    return true;
}

void SettingsStore::importEnded(const std::shared_ptr<ImportSave>& save) {
    {
        const std::lock_guard hold(save->lock);
        if (!save->ended || save->taken) return;
        save->taken = true;
    }
    if (import_ == save) import_.reset();
    if (save->failure) {
        // The record stays as it was; the defaults store took the import back itself.
        if (save->done)
            saveFailing_ = true; // said by the caller
        else
            saved(save->failure);
    } else {
        settings_ = save->record;
        stored(settings_, save->change);
        saveFailing_ = false;
        emit settingsChanged();
    }
    emit importingChanged();
    runWaitingSteps();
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
    // Every write of this store's changes has ended, and told it, before it goes; edits that
    // waited for an import are made (and written) rather than lost, told to no one.
    defaults_.flush();
    blockSignals(true);
    while (const std::shared_ptr<ImportSave> save = import_) {
        importEnded(save); // its write has ended: the flush told it
        if (import_ == save) break;
        defaults_.flush();
    }
}

} // namespace tarvello
