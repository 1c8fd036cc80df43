/*
 * Checks the readers of battery, model, memory, tick and storage figures, and the cache that turns
 * tick samples into a load. The probes take a root folder as an argument, so small sysfs and
 * procfs files planted in a temporary folder decide the answers; storage is held against statvfs
 * on a real folder instead. The cache runs on a queue whose clock the tests advance by hand, and
 * the fake counters are computed from that same clock, so the expected loads can be worked out on
 * paper.
 */
#include "kit/base/ManualQueue.hpp"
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
        // A name planted before is overwritten, since opening the stream truncates it, while files
        // not named stay; the model and memory test builds its second state on that.
        const auto path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
}

using Battery = MacStatus::Battery;

// The files are keyed by their path below the fake root, and an empty expected means that no
// battery is reported. The values in a Battery stand for percent, charging, plugged in and minutes
// left, in that order.
struct BatteryCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<Battery> expected;
};

TEST(SystemProbes, BatteryFromPowerSupplies) {
    const std::string bat = "sys/class/power_supply/BAT0/";
    const std::string ac = "sys/class/power_supply/AC/";
    // The second case works out as 30000000 / 60000000 = 50 percent and 30000000 / 15000000 = 2
    // hours, so 120 minutes; the third as 1000 / 4000 = 25 percent.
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

    // The blank product name has to count as absent for the device-tree model to be used. Memory
    // pressure is 1 - 2000 / 8000 = 0.75, from MemAvailable and not MemFree, which would give
    // 0.9875.
    plant(root.path, {{"sys/class/dmi/id/product_name", "   "}, {"proc/device-tree/model", "Raspberry Pi 4\n"},
                      {"proc/meminfo", "MemTotal:       8000 kB\nMemFree:  100 kB\nMemAvailable:   2000 kB\n"},
                      {"proc/stat", "cpu  10 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n"}});
    EXPECT_EQ(hardwareModel(root.path), "Raspberry Pi 4");
    EXPECT_DOUBLE_EQ(*memoryPressure(root.path), 0.75);
    // busy = user + nice + system + irq + softirq + steal; idle and iowait are not busy
    EXPECT_EQ(cpuTicks(root.path), (CpuSample{10 + 20 + 30 + 6 + 7 + 8, 81 + 400 + 50}));

    // The device-tree file is still there, so this shows the product name winning when both are
    // filled.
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
    // statvfs counts blocks in units of f_frsize, and the pair holds free bytes first and total
    // bytes second.
    EXPECT_EQ(storage->second, static_cast<std::int64_t>(info.f_blocks * info.f_frsize));
    // Free space moves while the machine works; a few MiB either way is the same answer.
    EXPECT_NEAR(static_cast<double>(storage->first), static_cast<double>(info.f_bavail * info.f_frsize), 64e6);
    EXPECT_EQ(storageCapacity(home.path / "missing"), std::nullopt);
}

// Virtual time, and counters that follow it: 200 ticks a second, a quarter
// of them busy, plus whatever busy spell the test adds; frozen ones stand still.
struct FakeCpu {
    // Members are set up in the order they are declared: the queue has to come before start and
    // load, which use it. The sampler keeps a pointer to this object, so a FakeCpu must stay where
    // it was made.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.cpuload");
    const TimePoint start = queue->now();
    std::uint64_t extraBusy = 0;
    std::optional<CpuSample> frozen;
    int samples = 0;
    std::shared_ptr<CpuLoad> load = CpuLoad::make(queue, [this] {
        ++samples;
        return std::optional(sample());
    });

    // In 1 s of virtual time the busy count grows by 1000 / 20 = 50 and the total by 1000 / 5 =
    // 200, a load of 0.25. extraBusy goes into both, since busy ticks are part of the total.
    CpuSample sample() const {
        if (frozen) return *frozen;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(queue->now() - start).count();
        return {static_cast<std::uint64_t>(ms) / 20 + extraBusy, static_cast<std::uint64_t>(ms) / 5 + extraBusy};
    }
    void wait(double s) { queue->advance(seconds(s)); }
    // What one read answered, once it has.
    struct Answer {
        bool came = false;
        std::optional<double> load;
    };
    // Reads now; the answer fills in when the read answers.
    std::shared_ptr<Answer> read() {
        // The callback shares ownership, as it may run after this function has returned.
        auto answer = std::make_shared<Answer>();
        load->read([answer](std::optional<double> value) { *answer = {true, value}; });
        queue->runUntilIdle();
        return answer;
    }
    // Reads and waits out a measurement if one is needed.
    std::optional<double> readThrough() {
        auto answer = read();
        if (!answer->came) wait(CpuLoad::measuringTime);
        EXPECT_TRUE(answer->came);
        return answer->load;
    }
};

TEST(CpuLoadCache, MeasuresAfreshWhenYoungOrOldAndAveragesOtherwise) {
    FakeCpu cpu;
    const auto first = cpu.read();
    EXPECT_FALSE(first->came) << "the first read measures";
    cpu.wait(CpuLoad::measuringTime);
    ASSERT_TRUE(first->came);
    EXPECT_DOUBLE_EQ(first->load.value_or(-1), 0.25);

    cpu.wait(0.1);
    EXPECT_FALSE(cpu.read()->came) << "0.1 s after the last sample is too young to average over";
    cpu.wait(CpuLoad::measuringTime);

    cpu.extraBusy += 250;  // a busy spell within the next 5 s
    cpu.wait(5);
    const auto average = cpu.read();
    ASSERT_TRUE(average->came) << "5 s later the average since then answers at once";
    // 5 s bring 1000 ticks, 250 of them busy, and the spell adds 250 to both: 500 / 1250 = 0.4.
    EXPECT_NEAR(average->load.value_or(-1), (250.0 + 250) / (1000 + 250), 1e-9);

    cpu.wait(61);
    EXPECT_FALSE(cpu.read()->came) << "a sample older than a minute says little about now";
    cpu.wait(CpuLoad::measuringTime);

    // With the counters frozen both samples are equal, so the total grows by 0 and there is
    // nothing to divide by.
    cpu.frozen = cpu.sample();
    cpu.wait(0.1);
    EXPECT_EQ(cpu.readThrough(), std::nullopt) << "no tick passed";
}

TEST(CpuLoadCache, ReadsDuringAMeasurementShareIt) {
    FakeCpu cpu;
    std::vector<std::shared_ptr<FakeCpu::Answer>> answers;
    // 50 reads 5 ms apart take 250 ms, which has to stay shorter than measuringTime for the count
    // of one sample to hold.
    for (int i = 0; i < 50; ++i) {
        answers.push_back(cpu.read());
        cpu.wait(0.005);
    }
    const int samples = cpu.samples;
    EXPECT_EQ(samples, 1) << "one measurement started, every later read waits for it";
    cpu.wait(CpuLoad::measuringTime);
    EXPECT_EQ(cpu.samples, 2);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer->came);
        EXPECT_DOUBLE_EQ(answer->load.value_or(-1), 0.25);
    }
}

}  // namespace
