#include "Shell/SettingsStore.h"

#include "Localization/Localization.h"
#include "Settings/SettingsRebase.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"

#include <nlohmann/json.hpp>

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
                this, [this, change, record, failure] { laterEnded(failure, change, *record); },
                Qt::QueuedConnection);
        });
    emit settingsChanged();
    return true;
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
    auto previous = std::make_shared<TarvelloSettings>(std::move(settings_));
    settings_ = std::move(prepared.settings_);
    if (!keepUnreadable(*previous)) return false;
    const std::uint64_t change = ++changes_;
    if (prepared.value_) {
        // The record as this change left it, for the edits made after it (lists shared, not copied).
        auto changed = std::make_shared<const TarvelloSettings>(settings_);
        // Told on the writer thread; answered on this one.
        auto written = [this, change, previous, changed,
                        done](const std::optional<DefaultsStore::WriteFailed>& failure) {
            QMetaObject::invokeMethod(
                this,
                [this, change, previous, changed, done, failure] {
                    preparedWritten(failure, change, *previous, *changed, done);
                },
                Qt::QueuedConnection);
        };
        if (defaults_.put(std::move(*prepared.value_), std::move(written))) {
            --changes_;
            return refuse(std::move(*previous));
        }
        stored(settings_, change);
    } else if (done) {
        done(std::nullopt); // could not be encoded: in force, and the previous stored value stays
    }
    emit settingsChanged();
    return true;
}

void SettingsStore::preparedWritten(const std::optional<DefaultsStore::WriteFailed>& failure,
                                    std::uint64_t change, TarvelloSettings previous,
                                    const TarvelloSettings& changed, const Saved& done) {
    if (failure) {
        // The record goes back to the one before the change, so nothing that was said not to be
        // kept is shown as kept, nor written by the next change. Edits made since are kept: what
        // they changed is made again on the record before. The defaults store gets it back from
        // its writer thread, as an edit of a large record: encoding the whole record again would
        // hold this thread for seconds.
        settings_ = changes_ == change ? std::move(previous) : rebaseSettings(previous, changed, settings_);
        (void)keepLater();
    }
    if (done) {
        // The caller says the failure itself: it counts as said, until a write succeeds again.
        saveFailing_ = failure.has_value();
        done(failure ? std::optional(saveFailureMessage(*failure)) : std::nullopt);
    } else {
        saved(failure);
    }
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
