#include "Indexing/EnergyPolicy.h"

#include "Localization/Localization.h"

namespace tarvello::EnergyPolicy {

Verdict verdict(const EnergyState& state) {
    using Thermal = EnergyState::Thermal;
    // The thermal rules come first; only a critical state stops all indexing.
    if (state.thermal == Thermal::serious) return AppsOnly{l10n::tr("Indexing slowed: the computer is hot.")};
    if (state.thermal == Thermal::critical)
        return Pause{l10n::tr("Indexing paused: the computer is running very hot.")};
    if (state.lowPowerMode)
        return AppsOnly{l10n::tr("Indexing paused to save battery: power saver mode is on.")};
    if (state.onBattery && state.batteryPercent < 20)
        return AppsOnly{l10n::tr("Indexing paused to save battery: below 20 percent.")};
    return Run{};
}

std::optional<std::string> message(const Verdict& verdict) {
    if (const auto* apps = std::get_if<AppsOnly>(&verdict)) return apps->message;
    if (const auto* pause = std::get_if<Pause>(&verdict)) return pause->message;
    return std::nullopt;
}

} // namespace tarvello::EnergyPolicy
