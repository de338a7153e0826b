#pragma once
// The energy state on Linux, read from the kernel's sysfs and the power-profiles
// daemon's saved state:
// - batteries: <sys>/class/power_supply/*, type "Battery" and not of scope
//   "Device" (a mouse, a keyboard or a game pad reports its own battery there);
//   on battery while one of them is "Discharging"; the charge from "capacity",
//   else from energy_now/energy_full or charge_now/charge_full; with several
//   batteries (some laptops hold two) the charge is their joint charge when each
//   reports its energy (or each its charge);
// - temperature: <sys>/class/thermal/thermal_zone*, the zone's "temp" against its
//   trip points: an "active" trip reached is fair (fans), a "passive" one serious
//   (the kernel throttles), a "hot" or "critical" one critical; the hottest zone counts;
// - power saving: <sys>/firmware/acpi/platform_profile is "low-power", or the
//   power-profiles daemon's saved profile ("[State]" "Profile") is "power-saver".

#include "Platform/EnergyMonitor.h"

#include <string>

namespace tarvello {

class SysfsEnergyMonitor final : public EnergyMonitor {
  public:
    // `sysRoot` is where sysfs is mounted; tests pass a folder laid out like it.
    explicit SysfsEnergyMonitor(std::string sysRoot = "/sys",
                                std::string powerProfilesState = "/var/lib/power-profiles-daemon/state.ini");

    EnergyState current() const override;

  private:
    std::string sysRoot_;
    std::string powerProfilesState_;
};

} // namespace tarvello
