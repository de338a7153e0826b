#pragma once
// The one live settings record of the running program, and the one place that persists it:
// every change is written to the defaults store at once under "tarvello.settings.v1" (as a
// JSON object, result limit and clipboard limits clamped). A change the defaults store refuses
// (the stored settings would grow past what it reads at start) is undone: the record stays
// as it was and changeRefused() says why. Also publishes which hot-key slots failed to
// register at the last application of the settings. Main thread only.

// moc cannot parse the C++20 standard headers these bring in; it needs only the names.
#ifndef Q_MOC_RUN
#include "Settings/TarvelloSettings.h"
#include "Support/DefaultsStore.h"
#endif

#include <QObject>

#include <functional>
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

    // Reads the stored record; a missing or unreadable one gives the defaults (the unreadable
    // value stays stored until the first change). Writes nothing. `defaults` must outlive the store.
    explicit SettingsStore(DefaultsStore& defaults, QObject* parent = nullptr);

    const TarvelloSettings& settings() const { return settings_; }
    // Every assignment counts as a change, even of an equal record, and is saved; the
    // clipboard limits are clamped. False when the change was refused (the record is unchanged).
    bool setSettings(const TarvelloSettings& settings);
    // Clamps and encodes the record for setPrepared; any thread.
    static PreparedSettings prepare(TarvelloSettings settings);
    // As setSettings, for a record prepared before: the record and its encoding are swapped in
    // and the file is written in the background (DefaultsStore::flush waits for it).
    bool setPrepared(PreparedSettings prepared);
    // Changes fields in place: one change, saved once; false when refused.
    bool update(const std::function<void(TarvelloSettings&)>& change);

    // The hot-key slots (0 panel, 1 clipboard history) whose registration failed. Never saved.
    const std::set<int>& unavailable() const { return unavailable_; }
    void setUnavailable(const std::set<int>& failed);

  signals:
    void settingsChanged();
    void unavailableChanged();
    // A change was not kept; the message says why (translated).
    void changeRefused(const QString& message);

  private:
    // Clamps and saves the record, or puts `previous` back when the store refuses it.
    bool keep(TarvelloSettings previous);
    // Signals a change kept, or puts `previous` back when the store's answer was a refusal.
    bool kept(const std::optional<std::string>& stored, TarvelloSettings previous);

    DefaultsStore& defaults_;
    std::set<int> unavailable_;
    TarvelloSettings settings_;
};

} // namespace tarvello
