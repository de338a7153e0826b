#pragma once
// The machine's power and thermal state of one moment, as the energy policy judges it.

#include <optional>

namespace tarvello {

struct EnergyState {
    // The thermal states in rising order; the raw values are stable.
    enum class Thermal {
        nominal = 0,
        fair = 1,     // warm: fans running
        serious = 2,  // hot enough that the system slows the processor down
        critical = 3, // about to shut down for heat
    };

    bool onBattery = false;    // the internal battery is supplying power
    int batteryPercent = 100;  // charge of the internal battery, 0 to 100 in practice
    bool lowPowerMode = false; // the power-saver profile is on
    Thermal thermal = Thermal::nominal;

    // The state with this raw value; nothing outside 0 to 3.
    static std::optional<Thermal> thermalFromRaw(int raw) {
        if (raw < 0 || raw > 3) return std::nullopt;
        return static_cast<Thermal>(raw);
    }

    friend bool operator==(const EnergyState&, const EnergyState&) = default;
};

} // namespace tarvello
