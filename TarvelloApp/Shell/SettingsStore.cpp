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
    std::optional<std::string> stored;
    try {
        stored = defaults_.set(defaultsKey, settings_.clamped());
    } catch (const std::exception&) {
        // an encoding failure leaves the previous stored value
    }
    return kept(stored, std::move(previous));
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

bool SettingsStore::setPrepared(PreparedSettings prepared) {
    TarvelloSettings previous = std::move(settings_);
    settings_ = std::move(prepared.settings_);
    std::optional<std::string> stored;
    if (prepared.value_) stored = defaults_.set(std::move(*prepared.value_));
    return kept(stored, std::move(previous));
}

bool SettingsStore::kept(const std::optional<std::string>& stored, TarvelloSettings previous) {
    // A failed write is not reported: the record in memory stays in force. A refusal is.
    if (stored && *stored == DefaultsStore::tooLargeMessage()) {
        settings_ = std::move(previous);
        emit changeRefused(QString::fromStdString(*stored));
        return false;
    }
    emit settingsChanged();
    return true;
}

} // namespace tarvello
