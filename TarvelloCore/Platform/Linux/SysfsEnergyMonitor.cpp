/*
 * Builds an energy snapshot from sysfs text files and a saved power profile. Each request reads
 * the files afresh in three independent steps: batteries, then thermal zones, then the low-power
 * setting. The readers return nothing for a file that is absent or malformed, and the callers turn
 * that into a neutral choice, so a machine without batteries or thermal zones still gets a
 * complete state. The object holds two paths and no earlier readings.
 */
#include "Platform/Linux/SysfsEnergyMonitor.h"

#include "Support/FileIO.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <dirent.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tarvello {
namespace {

using Thermal = EnergyState::Thermal;

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first bytes of a small attribute file, trimmed. Attribute files report a
// size of 4096 whatever they hold, so they are read to their end, not by size.
std::optional<std::string> readAttribute(const std::string& path, std::size_t limit = 4096) {
    auto data = fileio::readRegularFileStart(path, limit);
    if (!data) return std::nullopt; // a battery that is being removed answers with an error
    // The trimmed view points into `data`, which ends with this function, so the text is copied
    // out.
    return std::string(trimmed(*data));
}

std::optional<std::int64_t> readNumber(const std::string& path) {
    auto text = readAttribute(path);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, value);
    // The whole text has to be one number that fits: "85" passes, while "85%", "+85" and an
    // overflowing value give nothing. Negative numbers pass, so callers check the range
    // themselves.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The entry names of a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting keeps the choice of the last battery in readBatteries the
    // same from one reading to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// Three alternative sources for the charge level, each empty when its files give no usable number.
// A pair is set as a whole or not at all.
struct Battery {
    bool discharging = false;
    std::optional<std::int64_t> capacity;                        // percent
    std::optional<std::pair<std::int64_t, std::int64_t>> energy; // now, full (µWh)
    std::optional<std::pair<std::int64_t, std::int64_t>> charge; // now, full (µAh)
};

std::optional<std::pair<std::int64_t, std::int64_t>> pairOf(const std::string& folder, const char* now,
                                                            const char* full) {
    auto current = readNumber(folder + "/" + now);
    auto maximum = readNumber(folder + "/" + full);
    // A full value of zero or less is refused because percentOf divides by it.
    if (!current || !maximum || *maximum <= 0 || *current < 0) return std::nullopt;
    return std::make_pair(*current, *maximum);
}

// The batteries that power the machine itself, in name order.
std::vector<Battery> systemBatteries(const std::string& sysRoot) {
    std::vector<Battery> batteries;
    const std::string base = sysRoot + "/class/power_supply";
    for (const std::string& name : listFolder(base)) {
        const std::string folder = base + "/" + name;
        if (readAttribute(folder + "/type").value_or("") != "Battery") continue;
        // A peripheral's battery (mouse, keyboard, game pad) says so in its scope.
        if (readAttribute(folder + "/scope").value_or("") == "Device") continue;
        // A bay without its battery lists the supply with "present" 0.
        if (readNumber(folder + "/present").value_or(1) == 0) continue;
        Battery battery;
        // Other states, such as "Full" or "Not charging", and an unreadable status count as not
        // discharging.
        battery.discharging = readAttribute(folder + "/status").value_or("") == "Discharging";
        battery.capacity = readNumber(folder + "/capacity");
        battery.energy = pairOf(folder, "energy_now", "energy_full");
        battery.charge = pairOf(folder, "charge_now", "charge_full");
        batteries.push_back(battery);
    }
    return batteries;
}

// Multiplying first keeps the fraction that integer division would lose: 2 of 3 gives 200 / 3 =
// 66, not 0. `full` must not be zero. The result is not capped, so it passes 100 when `now`
// exceeds `full`.
int percentOf(std::int64_t now, std::int64_t full) {
    return static_cast<int>(now * 100 / full);
}

// Sums of now and full when every battery reports the pair.
std::optional<int> jointPercent(const std::vector<Battery>& batteries,
                                std::optional<std::pair<std::int64_t, std::int64_t>> Battery::*pair) {
    std::int64_t now = 0;
    std::int64_t full = 0;
    for (const Battery& battery : batteries) {
        // One battery without the pair spoils the sum, since its share would be missing from both
        // totals. Summing weighs batteries by size: 10 of 20 and 80 of 80 give 90 of 100, so 90
        // percent, where averaging 50 and 100 would give 75.
        if (!(battery.*pair)) return std::nullopt;
        now += (battery.*pair)->first;
        full += (battery.*pair)->second;
    }
    if (full <= 0) return std::nullopt;
    return percentOf(now, full);
}

void readBatteries(const std::string& sysRoot, EnergyState& state) {
    const std::vector<Battery> batteries = systemBatteries(sysRoot);
    // Without a system battery, the battery fields of `state` keep the values they came with.
    if (batteries.empty()) return;
    state.onBattery =
        std::any_of(batteries.begin(), batteries.end(), [](const Battery& b) { return b.discharging; });
    if (batteries.size() > 1) {
        // Energy is tried before charge because watt-hours add up across batteries of different
        // voltage, while ampere-hours do so just roughly.
        if (auto joint = jointPercent(batteries, &Battery::energy)) {
            state.batteryPercent = *joint;
            return;
        }
        if (auto joint = jointPercent(batteries, &Battery::charge)) {
            state.batteryPercent = *joint;
            return;
        }
    }
    // A later battery overwrites what an earlier one set; one that tells no charge changes nothing.
    for (const Battery& battery : batteries) {
        // The percentage the battery reports itself comes first; the pairs are a fallback for one
        // that reports none.
        if (battery.capacity)
            state.batteryPercent = static_cast<int>(*battery.capacity);
        else if (battery.energy)
            state.batteryPercent = percentOf(battery.energy->first, battery.energy->second);
        else if (battery.charge)
            state.batteryPercent = percentOf(battery.charge->first, battery.charge->second);
    }
}

Thermal zoneState(const std::string& folder) {
    // A zone without a mode file is taken as enabled. A disabled one is left out whatever its
    // temperature.
    if (readAttribute(folder + "/mode").value_or("enabled") == "disabled") return Thermal::nominal;
    auto temperature = readNumber(folder + "/temp");
    if (!temperature) return Thermal::nominal;
    Thermal state = Thermal::nominal;
    // Trip points are numbered from 0 without gaps, so the first missing type file ends the
    // search; 64 bounds it. A missing temperature merely skips that one point.
    for (int trip = 0; trip < 64; ++trip) {
        const std::string prefix = folder + "/trip_point_" + std::to_string(trip);
        auto type = readAttribute(prefix + "_type");
        if (!type) break;
        auto limit = readNumber(prefix + "_temp");
        // Unset trip points read as 0 or below (often -273200).
        if (!limit || *limit <= 0 || *temperature < *limit) continue;
        // With 85000 in the zone, a critical point at 100000 was skipped above, and a passive one
        // at 80000 gives serious. A type not listed here stays nominal and raises nothing.
        Thermal reached = Thermal::nominal;
        if (*type == "critical" || *type == "hot")
            reached = Thermal::critical;
        else if (*type == "passive")
            reached = Thermal::serious;
        else if (*type == "active")
            reached = Thermal::fair;
        // Trip points need not be in order of temperature, so the worst one reached is kept. This
        // relies on the Thermal values rising with severity, as does the maximum over zones in
        // readThermal.
        state = std::max(state, reached);
    }
    return state;
}

Thermal readThermal(const std::string& sysRoot) {
    const std::string base = sysRoot + "/class/thermal";
    Thermal hottest = Thermal::nominal;
    for (const std::string& name : listFolder(base)) {
        if (name.rfind("thermal_zone", 0) != 0) continue;
        hottest = std::max(hottest, zoneState(base + "/" + name));
    }
    return hottest;
}

// The "Profile" key of the "[State]" group of the daemon's key file.
std::optional<std::string> savedProfile(const std::string& path) {
    auto text = readAttribute(path, 65536);
    if (!text) return std::nullopt;
    bool inState = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = trimmed(rest.substr(0, end));
        // A last line without a newline leaves `end` at npos; emptying `rest` then ends the loop,
        // where npos + 1 would wrap to 0 and read the same line again.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Each group header sets this anew, so a "Profile" key under another group is passed
            // over.
            inState = line == "[State]";
            continue;
        }
        if (!inState) continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "Profile") continue;
        // The first match wins, and blanks around "=" do not matter: "Profile = power-saver" gives
        // "power-saver".
        return std::string(trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

} // namespace

SysfsEnergyMonitor::SysfsEnergyMonitor(std::string sysRoot, std::string powerProfilesState)
    : sysRoot_(std::move(sysRoot)), powerProfilesState_(std::move(powerProfilesState)) {}

EnergyState SysfsEnergyMonitor::current() const {
    EnergyState state;
    readBatteries(sysRoot_, state);
    state.thermal = readThermal(sysRoot_);
    // Either source is enough: the firmware's platform profile or the saved one. The saved file is
    // not read when the firmware already says "low-power".
    state.lowPowerMode =
        readAttribute(sysRoot_ + "/firmware/acpi/platform_profile").value_or("") == "low-power" ||
        savedProfile(powerProfilesState_).value_or("") == "power-saver";
    return state;
}

std::unique_ptr<EnergyMonitor> EnergyMonitor::system() {
    return std::make_unique<SysfsEnergyMonitor>();
}

} // namespace tarvello
