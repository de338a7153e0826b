#include "Shell/SettingsStore.h"

#include "Support/DefaultsStore.h"

#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

TarvelloSettings load(const DefaultsStore& defaults) {
    nlohmann::json stored;
    if (!defaults.get(SettingsStore::defaultsKey, stored)) return TarvelloSettings();
    try {
        return stored.get<TarvelloSettings>();
    } catch (const std::exception&) {
        return TarvelloSettings();
    }
}

} // namespace

SettingsStore::SettingsStore(DefaultsStore& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), settings_(load(defaults)) {}

bool SettingsStore::setSettings(const TarvelloSettings& settings) {
    TarvelloSettings previous = settings_;
    settings_ = settings; // may be settings_ itself
    return keep(std::move(previous));
}

bool SettingsStore::update(const std::function<void(TarvelloSettings&)>& change) {
    TarvelloSettings previous = settings_;
    change(settings_);
    return keep(std::move(previous));
}

void SettingsStore::setUnavailable(const std::set<int>& failed) {
    unavailable_ = failed;
    emit unavailableChanged();
}

bool SettingsStore::keep(TarvelloSettings previous) {
    settings_.clipboard.clamp();
    nlohmann::json encoded;
    bool encodedWell = true;
    try {
        encoded = settings_.clamped();
    } catch (const std::exception&) {
        encodedWell = false; // an encoding failure leaves the previous stored value
    }
    if (encodedWell) {
        // A failed write is not reported: the record in memory stays in force. A refusal is.
        const std::optional<std::string> error = defaults_.set(defaultsKey, encoded);
        if (error && *error == DefaultsStore::tooLargeMessage()) {
            settings_ = std::move(previous);
            emit changeRefused(QString::fromStdString(*error));
            return false;
        }
    }
    emit settingsChanged();
    return true;
}

} // namespace tarvello
