#include "platform/status/CpuLoad.hpp"
#include "platform/status/SystemProbes.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <fstream>
#include <map>

using namespace vel;
using namespace vel::testing;

namespace {

// A fake root: each entry is a file below it with its text.
void plant(const std::filesystem::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) {
        const auto path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
}

using Battery = MacStatus::Battery;

struct BatteryCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<Battery> expected;
};

TEST(SystemProbes, BatteryFromPowerSupplies) {
    const std::string bat = "sys/class/power_supply/BAT0/";
    const std::string ac = "sys/class/power_supply/AC/";
    const std::vector<BatteryCase> cases = {
        {"capacity above 100 is capped, Mains online means plugged in",
         {{bat + "type", "Battery"}, {bat + "capacity", "104"}, {bat + "status", "Full"}, {ac + "type", "Mains"},
          {ac + "online", "1"}},
         Battery{100, false, true, std::nullopt}},
        {"energy figures when there is no capacity; unplugged with minutes",
         {{bat + "type", "Battery"}, {bat + "energy_now", "30000000"}, {bat + "energy_full", "60000000"},
          {bat + "power_now", "15000000"}, {bat + "status", "Discharging"}, {ac + "type", "Mains"},
          {ac + "online", "0"}},
         Battery{50, false, false, 120}},
        {"charge figures, charging without a Mains supply counts as plugged in",
         {{bat + "type", "Battery"}, {bat + "charge_now", "1000"}, {bat + "charge_full", "4000"},
          {bat + "current_now", "500"}, {bat + "status", "Charging"}},
         Battery{25, true, true, std::nullopt}},
        {"unplugged with power_now 0 has no minutes",
         {{bat + "type", "Battery"}, {bat + "capacity", "80"}, {bat + "energy_now", "100"},
          {bat + "power_now", "0"}, {bat + "status", "Discharging"}},
         Battery{80, false, false, std::nullopt}},
        {"a full of 0 gives nothing to go by",
         {{bat + "type", "Battery"}, {bat + "energy_now", "5"}, {bat + "energy_full", "0"}},
         std::nullopt},
        {"a mouse's battery is not this computer's",
         {{"sys/class/power_supply/hidpp_battery_0/type", "Battery"},
          {"sys/class/power_supply/hidpp_battery_0/scope", "Device"},
          {"sys/class/power_supply/hidpp_battery_0/capacity", "40"}},
         std::nullopt},
        {"no power supplies at all", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempFolder root;
        plant(root.path, c.files);
        EXPECT_EQ(batteryInfo(root.path), c.expected) << c.name;
    }
}

TEST(SystemProbes, ModelMemoryAndTicks) {
    TempFolder root;
    EXPECT_EQ(hardwareModel(root.path), std::nullopt);
    EXPECT_EQ(memoryPressure(root.path), std::nullopt);
    EXPECT_EQ(cpuTicks(root.path), std::nullopt);

    plant(root.path, {{"sys/class/dmi/id/product_name", "   "}, {"proc/device-tree/model", "Raspberry Pi 4\n"},
                      {"proc/meminfo", "MemTotal:       8000 kB\nMemFree:  100 kB\nMemAvailable:   2000 kB\n"},
                      {"proc/stat", "cpu  10 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n"}});
    EXPECT_EQ(hardwareModel(root.path), "Raspberry Pi 4");
    EXPECT_DOUBLE_EQ(*memoryPressure(root.path), 0.75);
    // busy = user + nice + system + irq + softirq + steal; idle and iowait are not busy
    EXPECT_EQ(cpuTicks(root.path), (CpuSample{10 + 20 + 30 + 6 + 7 + 8, 81 + 400 + 50}));

    plant(root.path, {{"sys/class/dmi/id/product_name", "ThinkPad X1"}, {"proc/meminfo", "MemTotal: 8000 kB\n"}});
    EXPECT_EQ(hardwareModel(root.path), "ThinkPad X1");
    EXPECT_EQ(memoryPressure(root.path), std::nullopt) << "without MemAvailable";
}

TEST(SystemProbes, StorageIsTheVolumeOfHome) {
    TempFolder home;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(home.path.c_str(), &info), 0);
    const auto storage = storageCapacity(home.path);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->second, static_cast<std::int64_t>(info.f_blocks * info.f_frsize));
    // Free space moves while the machine works; a few MiB either way is the same answer.
    EXPECT_NEAR(static_cast<double>(storage->first), static_cast<double>(info.f_bavail * info.f_frsize), 64e6);
    EXPECT_EQ(storageCapacity(home.path / "missing"), std::nullopt);
}

// A clock the sleeps advance, and a sampler that ticks with it.
struct FakeCpu {
    double now = 1000;
    int sleeps = 0;
    CpuSample sample{0, 0};
    bool frozen = false;

    CpuLoad::Means means() {
        CpuLoad::Means m;
        m.uptime = [this] { return now; };
        m.sleep = [this](double s) {
            ++sleeps;
            wait(s);
        };
        m.sample = [this] { return std::optional(sample); };
        return m;
    }
    // 200 ticks a second, a quarter of them busy.
    void wait(double s) {
        now += s;
        if (frozen) return;
        sample.total += static_cast<std::uint64_t>(s * 200);
        sample.busy += static_cast<std::uint64_t>(s * 50);
    }
};

TEST(CpuLoadCache, MeasuresAfreshWhenYoungOrOldAndAveragesOtherwise) {
    FakeCpu cpu;
    CpuLoad load(cpu.means());
    EXPECT_DOUBLE_EQ(*load.load(), 0.25);
    EXPECT_EQ(cpu.sleeps, 1) << "the first probe measures";

    cpu.wait(0.1);
    EXPECT_DOUBLE_EQ(*load.load(), 0.25);
    EXPECT_EQ(cpu.sleeps, 2) << "0.1 s after the last sample is too young to average over";

    cpu.sample.busy += 250;  // a busy spell within the next 5 s
    cpu.wait(5);
    EXPECT_NEAR(*load.load(), (250.0 + 250) / 1000, 1e-9);
    EXPECT_EQ(cpu.sleeps, 2) << "5 s later the average since then answers at once";

    cpu.wait(61);
    load.load();
    EXPECT_EQ(cpu.sleeps, 3) << "a sample older than a minute says little about now";

    cpu.frozen = true;
    cpu.wait(0.1);
    EXPECT_EQ(load.load(), std::nullopt) << "no tick passed";
}

}  // namespace
