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

void SettingsStore::setSettings(const TarvelloSettings& settings) {
    settings_ = settings;
    save();
    emit settingsChanged();
}

void SettingsStore::update(const std::function<void(TarvelloSettings&)>& change) {
    change(settings_);
    save();
    emit settingsChanged();
}

void SettingsStore::setUnavailable(const std::set<int>& failed) {
    unavailable_ = failed;
    emit unavailableChanged();
}

void SettingsStore::save() {
    nlohmann::json encoded;
    try {
        encoded = settings_.clamped();
    } catch (const std::exception&) {
        return; // an encoding failure leaves the previous stored value
    }
    // A failed write is not reported: the record in memory stays in force.
    (void)defaults_.set(defaultsKey, encoded);
}

} // namespace tarvello
