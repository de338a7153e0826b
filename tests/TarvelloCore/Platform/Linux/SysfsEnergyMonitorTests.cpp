// The sysfs reader on folders laid out like the /sys of real machines: the class
// folders hold links into the device tree, as the kernel's do.
#include "Platform/Linux/SysfsEnergyMonitor.h"

#include "Indexing/EnergyPolicy.h"
#include "Localization/Localization.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvello {
namespace {

using Thermal = EnergyState::Thermal;
using Attributes = std::map<std::string, std::string>;

// Builds a sysfs tree and a daemon state file inside a temporary folder. Nothing exists below it
// until a test adds it, so a fresh object stands for a machine without sysfs. Tests add their
// parts first and then call read.
class FakeSys {
  public:
    std::string root() const { return tree_.path("sys"); }
    // This must be the same path that savedState writes to, or the monitor would never see the
    // saved text.
    std::string stateFile() const { return tree_.path("var/lib/power-profiles-daemon/state.ini"); }

    // A supply under its device folder, linked from class/power_supply as the kernel does.
    void supply(const std::string& name, const std::string& device, const Attributes& attributes) {
        const std::string folder = "sys/devices/" + device + "/power_supply/" + name;
        // Each value ends with a line break, as in the kernel's files, so the reader has to cope
        // with it.
        for (const auto& [attribute, value] : attributes)
            tree_.file(folder + "/" + attribute, value + "\n");
        // A relative link target starts from the folder that holds the link. Two levels up from
        // sys/class/power_supply is sys, so the target lands in sys/devices inside the temporary
        // tree and not in the real /sys.
        tree_.link("sys/class/power_supply/" + name, "../../devices/" + device + "/power_supply/" + name);
    }

    // Temperatures are in thousandths of a degree Celsius, as in sysfs: 41000 is 41 degrees. The
    // position of a trip in the list becomes its number in the file names.
    void zone(int number, const std::string& type, int temperature,
              const std::vector<std::pair<std::string, int>>& trips, const std::string& mode = "") {
        const std::string name = "thermal_zone" + std::to_string(number);
        const std::string folder = "sys/devices/virtual/thermal/" + name;
        tree_.file(folder + "/type", type + "\n");
        tree_.file(folder + "/temp", std::to_string(temperature) + "\n");
        // Without a mode the file is left out altogether. Such a zone still counts, as the trip
        // point test shows.
        if (!mode.empty()) tree_.file(folder + "/mode", mode + "\n");
        for (std::size_t i = 0; i < trips.size(); ++i) {
            tree_.file(folder + "/trip_point_" + std::to_string(i) + "_type", trips[i].first + "\n");
            tree_.file(folder + "/trip_point_" + std::to_string(i) + "_temp",
                       std::to_string(trips[i].second) + "\n");
        }
        tree_.link("sys/class/thermal/" + name, "../../devices/virtual/thermal/" + name);
    }

    void platformProfile(const std::string& value) {
        tree_.file("sys/firmware/acpi/platform_profile", value + "\n");
    }
    void savedState(const std::string& text) { tree_.file("var/lib/power-profiles-daemon/state.ini", text); }
    void folder(const std::string& relative) { tree_.folder(relative); }

    // Each call makes a new monitor, so the result depends only on the files present at that
    // moment.
    EnergyState read() const { return SysfsEnergyMonitor(root(), stateFile()).current(); }

  private:
    testing::TempTree tree_;
};

const Attributes mainsOffline = {{"type", "Mains"}, {"online", "0"}};
const Attributes mainsOnline = {{"type", "Mains"}, {"online", "1"}};

// The energy counters always give 9,000,000 / 45,000,000 = 20 percent, whatever capacity is
// passed. A test that expects 15 therefore shows that the capacity attribute is preferred to the
// counters.
Attributes laptopBattery(const std::string& status, const std::string& capacity) {
    return {{"type", "Battery"},      {"status", status},        {"present", "1"},
            {"capacity", capacity},   {"energy_now", "9000000"}, {"energy_full", "45000000"},
            {"technology", "Li-ion"}, {"manufacturer", "SMP"}};
}

// A wireless mouse reports its battery as a supply of scope "Device".
const Attributes mouseBattery = {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"},
                                 {"capacity", "5"},   {"present", "1"},    {"model_name", "Wireless Mouse"}};

TEST(SysfsEnergyMonitorTests, DesktopWithoutBattery) {
    FakeSys sys;
    sys.folder("sys/class/power_supply");
    sys.zone(0, "acpitz", 41000, {{"critical", 105000}, {"passive", 95000}});
    // A trip at 0 is one that was not set. If it counted, 52000 would be above it and the state
    // would not be nominal.
    sys.zone(1, "x86_pkg_temp", 52000, {{"passive", 0}});
    EXPECT_EQ(sys.read(), (EnergyState{false, 100, false, Thermal::nominal}));
}

TEST(SysfsEnergyMonitorTests, EmptyOrMissingSysfsKeepsTheDefaults) {
    FakeSys sys;
    // Not even the root folder exists yet, so this covers a missing tree as well as the fixed path
    // below.
    EXPECT_EQ(sys.read(), EnergyState{});
    EXPECT_EQ(SysfsEnergyMonitor("/nonexistent-sys-root", "/nonexistent-state.ini").current(), EnergyState{});
}

TEST(SysfsEnergyMonitorTests, LaptopOnItsBatteryWithAMouseBattery) {
    FakeSys sys;
    sys.supply("AC", "LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00", mainsOffline);
    sys.supply("BAT0", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00", laptopBattery("Discharging", "15"));
    // The mouse is discharging too, and at 5 percent it is lower than the laptop's 15, so a reader
    // that let it in would report another charge.
    sys.supply("hidpp_battery_0", "pci0000:00/0000:00:14.0/usb1/1-2/0003:046D:C52B.0003", mouseBattery);
    EXPECT_EQ(sys.read(), (EnergyState{true, 15, false, Thermal::nominal}));
    // On battery, 15 percent is below the limit of 20, so only the apps are indexed. The verdict
    // carries its message, so the text is compared as well.
    EXPECT_EQ(EnergyPolicy::verdict(sys.read()), EnergyPolicy::Verdict(EnergyPolicy::AppsOnly{l10n::tr(
                                                     "Indexing paused to save battery: below 20 percent.")}));
}

TEST(SysfsEnergyMonitorTests, LaptopChargingIsNotOnBattery) {
    // Only "Discharging" means running on the battery. The charge of 12 percent is still reported,
    // and although it is below 20 the verdict is to run, because the machine is not on battery.
    for (const char* status : {"Charging", "Full", "Not charging", "Unknown"}) {
        SCOPED_TRACE(status);
        FakeSys sys;
        sys.supply("ADP1", "LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00", mainsOnline);
        sys.supply("BAT1", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00", laptopBattery(status, "12"));
        EXPECT_EQ(sys.read(), (EnergyState{false, 12, false, Thermal::nominal}));
        EXPECT_EQ(EnergyPolicy::verdict(sys.read()), EnergyPolicy::Verdict(EnergyPolicy::Run{}));
    }
}

TEST(SysfsEnergyMonitorTests, PeripheralBatteryAloneIsIgnored) {
    FakeSys sys;
    // Both batteries are discharging and nearly empty, yet without a battery of the machine itself
    // the defaults must stay.
    sys.supply("hid-00:1f:20:aa:bb:cc-battery", "virtual/misc/uhid/0005:046D:B01A.0004", mouseBattery);
    sys.supply("ps-controller-battery-aa:bb:cc:dd:ee:ff", "virtual/misc/uhid/0005:054C:09CC.0005",
               {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "1"}});
    EXPECT_EQ(sys.read(), EnergyState{});
}

TEST(SysfsEnergyMonitorTests, ChargeFromEnergyOrChargeCounters) {
    struct Case {
        const char* name;
        Attributes battery;
        int expected;
    };
    // Without a capacity the charge is the present value divided by the full one: 9,000,000 /
    // 50,000,000 gives 18 percent and 3,000,000 / 4,000,000 gives 75. If the full value is absent
    // or zero there is nothing to divide by, and the charge stays at 100. The machine still counts
    // as on battery.
    const Case cases[] = {
        {"energy counters",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"energy_now", "9000000"},
          {"energy_full", "50000000"}},
         18},
        {"charge counters",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"charge_now", "3000000"},
          {"charge_full", "4000000"}},
         75},
        {"no full value keeps 100",
         {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "9000000"}},
         100},
        {"zero full value keeps 100",
         {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "9000000"}, {"energy_full", "0"}},
         100},
        {"unreadable capacity keeps 100",
         {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "n/a"}},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSys sys;
        sys.supply("BAT0", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00", c.battery);
        EXPECT_EQ(sys.read(), (EnergyState{true, c.expected, false, Thermal::nominal}));
    }
}

TEST(SysfsEnergyMonitorTests, TwoBatteriesCountTogether) {
    // Laptops with a second battery drain one while the other waits: the machine
    // is on battery, and its charge is the charge of both.
    FakeSys sys;
    sys.supply("AC", "LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00", mainsOffline);
    sys.supply("BAT0", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00",
               {{"type", "Battery"},
                {"status", "Not charging"},
                {"capacity", "95"},
                {"energy_now", "22800000"},
                {"energy_full", "24000000"}});
    sys.supply("BAT1", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01",
               {{"type", "Battery"},
                {"status", "Discharging"},
                {"capacity", "5"},
                {"energy_now", "1200000"},
                {"energy_full", "24000000"}});
    // One discharging battery is enough to be on battery. The charge is (22,800,000 + 1,200,000) /
    // (24,000,000 + 24,000,000) = 50 percent.
    EXPECT_EQ(sys.read(), (EnergyState{true, 50, false, Thermal::nominal}));
}

TEST(SysfsEnergyMonitorTests, EmptyBatteryBayIsIgnored) {
    FakeSys sys;
    sys.supply("BAT0", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00", laptopBattery("Discharging", "60"));
    // A bay that reports present as 0 holds no battery, so it must not change the 60 percent of
    // the other one.
    sys.supply("BAT1", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01",
               {{"type", "Battery"}, {"present", "0"}, {"status", "Unknown"}});
    EXPECT_EQ(sys.read(), (EnergyState{true, 60, false, Thermal::nominal}));
}

TEST(SysfsEnergyMonitorTests, ThermalStatesFromTripPoints) {
    // Reaching a trip is enough to change the state. The lower of the two active trips starts fair
    // at 50000, the passive one starts serious at 90000, and the hot one already gives critical at
    // 100000, before the trip named critical at 105000.
    const std::vector<std::pair<std::string, int>> trips = {
        {"critical", 105000}, {"hot", 100000}, {"passive", 90000}, {"active", 60000}, {"active", 50000}};
    struct Case {
        int temperature;
        Thermal expected;
    };
    const Case cases[] = {
        {45000, Thermal::nominal},   {50000, Thermal::fair},    {75000, Thermal::fair},
        {90000, Thermal::serious},   {99999, Thermal::serious}, {100000, Thermal::critical},
        {106000, Thermal::critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        FakeSys sys;
        sys.zone(0, "acpitz", c.temperature, trips);
        EXPECT_EQ(sys.read().thermal, c.expected);
    }
}

TEST(SysfsEnergyMonitorTests, HottestEnabledZoneWithRealTripsCounts) {
    FakeSys sys;
    sys.zone(0, "acpitz", 30000, {{"critical", 105000}});
    // Unset trip points read as absolute zero; they are never reached.
    sys.zone(1, "iwlwifi_1", 40000, {{"passive", -273200}, {"passive", 0}});
    // A zone switched off does not count, however hot it reads.
    sys.zone(2, "pch_skylake", 120000, {{"critical", 115000}}, "disabled");
    sys.zone(3, "x86_pkg_temp", 96000, {{"passive", 95000}}, "enabled");
    // Zone 3 alone decides: 96000 is past its passive trip at 95000. Zone 2 would have made the
    // state critical, being above 115000, but it is disabled.
    EXPECT_EQ(sys.read().thermal, Thermal::serious);
    EXPECT_EQ(EnergyPolicy::verdict(sys.read()), EnergyPolicy::Verdict(EnergyPolicy::AppsOnly{
                                                     l10n::tr("Indexing slowed: the computer is hot.")}));
}

TEST(SysfsEnergyMonitorTests, PowerSavingFromPlatformProfileOrDaemon) {
    struct Case {
        const char* name;
        const char* platformProfile; // nullptr: the firmware has none
        const char* daemonState;     // nullptr: no daemon state
        bool expected;
    };
    // Of the firmware profiles tried here only "low-power" saves power; "quiet" does not. The
    // daemon's Profile key counts only inside the [State] group, and spaces around the equals sign
    // are allowed.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, false},
        {"low-power profile", "low-power", nullptr, true},
        {"balanced profile", "balanced", nullptr, false},
        {"quiet profile", "quiet", nullptr, false},
        {"daemon power-saver", nullptr,
         "[State]\nCpuDriver=intel_pstate\nPlatformDriver=placeholder\nProfile=power-saver\n", true},
        {"daemon balanced", "balanced", "[State]\nDriver=placeholder\nProfile=balanced\n", false},
        {"daemon key outside its group", nullptr,
         "[Other]\nProfile=power-saver\n[State]\nDriver=placeholder\n", false},
        {"daemon state with spaces", nullptr, "# saved\n[State]\nProfile = power-saver\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSys sys;
        sys.supply("BAT0", "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00", laptopBattery("Discharging", "80"));
        // A null pointer leaves the file out, which is a different case from a file with other
        // content.
        if (c.platformProfile) sys.platformProfile(c.platformProfile);
        if (c.daemonState) sys.savedState(c.daemonState);
        // The battery stays at 80 percent in each case, so only the power saving field can vary.
        EXPECT_EQ(sys.read(), (EnergyState{true, 80, c.expected, Thermal::nominal}));
    }
}

} // namespace
} // namespace tarvello
