/*
 * Reads storage, model, battery, processor ticks and memory use from the system. Apart from
 * storage, which asks statvfs, the values come from small text files below a given root, so a test
 * can point it at a folder of its own. The file helpers build on each other: raw text, then
 * trimmed text, then a whole number. Anything missing or malformed becomes none at the lowest
 * level, and the callers try another source or give none themselves. Nothing is kept between
 * calls.
 */
#include "platform/status/SystemProbes.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace vel {

namespace fs = std::filesystem;

namespace {

// The kernel's small text files; a few KiB is plenty and a bogus huge file
// costs nothing.
std::optional<std::string> readSmallFile(const fs::path& path, std::size_t limit = 64 * 1024) {
    // Kernel files often report a size of 0, so this reads up to the limit and trusts gcount for
    // the length. A file shorter than the limit sets the stream's fail state, which is expected
    // here; a longer one is cut off.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string trimmed(std::string text) {
    // NUL counts as space because device-tree strings end with one.
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isSpace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// Gives the whole trimmed file, inner line breaks included. A missing file is none, while an empty
// one is an empty string, so callers have to tell the two apart.
std::optional<std::string> readLine(const fs::path& path) {
    auto text = readSmallFile(path);
    if (!text) return std::nullopt;
    return trimmed(*text);
}

std::optional<std::int64_t> readNumber(const fs::path& path) {
    auto text = readLine(path);
    if (!text || text->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*text, &used);
        // The number must fill the text: "87" is read, "87%" is not. Values too large for stoll
        // throw and end as none too.
        if (used != text->size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct Supply {
    fs::path folder;
    std::string type;
};

std::vector<Supply> powerSupplies(const fs::path& root) {
    std::vector<Supply> supplies;
    std::error_code error;
    // With the error code, a missing folder gives an empty list instead of an exception, as on a
    // machine without power supplies.
    for (const auto& entry : fs::directory_iterator(root / "sys/class/power_supply", error)) {
        supplies.push_back({entry.path(), readLine(entry.path() / "type").value_or("")});
    }
    // Directory order is unspecified; sorting by name makes batteryInfo settle on the same battery
    // each time.
    std::sort(supplies.begin(), supplies.end(),
              [](const Supply& a, const Supply& b) { return a.folder.filename() < b.folder.filename(); });
    return supplies;
}

// now/full as a percentage, capped; a full of 0 or less says nothing.
std::optional<std::int64_t> percent(const fs::path& folder, const char* now, const char* full) {
    const auto n = readNumber(folder / now);
    const auto f = readNumber(folder / full);
    if (!n || !f || *f <= 0 || *n < 0) return std::nullopt;
    // For example, 30000000 of 40000000 gives 75; 52 of 50 would give 104 and is capped at 100.
    return std::min<std::int64_t>(100, *n * 100 / *f);
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> storageCapacity(const fs::path& home) {
    struct statvfs info {};
    if (::statvfs(home.c_str(), &info) != 0) return std::nullopt;
    // Block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks reserved
    // for root, so total minus free can be more than what files occupy.
    const auto unit = static_cast<std::int64_t>(info.f_frsize);
    return std::pair{static_cast<std::int64_t>(info.f_bavail) * unit, static_cast<std::int64_t>(info.f_blocks) * unit};
}

std::optional<std::string> hardwareModel(const fs::path& root) {
    // DMI names the model on PCs, the device tree on many ARM boards. An empty name counts as
    // missing and moves on to the next path.
    for (const auto& path : {root / "sys/class/dmi/id/product_name", root / "proc/device-tree/model"}) {
        auto model = readLine(path);
        if (model && !model->empty()) return model;
    }
    return std::nullopt;
}

std::optional<MacStatus::Battery> batteryInfo(const fs::path& root) {
    const auto supplies = powerSupplies(root);
    for (const auto& supply : supplies) {
        // A scope of "Device" marks a peripheral's battery, such as a wireless mouse's, which says
        // nothing about the computer itself.
        if (supply.type != "Battery" || readLine(supply.folder / "scope").value_or("") == "Device") continue;
        const auto& folder = supply.folder;
        std::optional<std::int64_t> level;
        // The kernel's own percentage comes first, then energy, then charge, as drivers differ in
        // what they offer. A battery with none of them is passed over for the next.
        if (auto capacity = readNumber(folder / "capacity"); capacity && *capacity >= 0) {
            level = std::min<std::int64_t>(100, *capacity);
        } else if (auto energy = percent(folder, "energy_now", "energy_full")) {
            level = energy;
        } else {
            level = percent(folder, "charge_now", "charge_full");
        }
        if (!level) continue;

        MacStatus::Battery battery;
        battery.level = *level;
        const std::string status = readLine(folder / "status").value_or("");
        battery.charging = status == "Charging";
        bool sawMains = false;
        bool mainsOnline = false;
        for (const auto& other : supplies) {
            if (other.type != "Mains") continue;
            sawMains = true;
            mainsOnline = mainsOnline || readNumber(other.folder / "online").value_or(0) == 1;
        }
        // Any mains supply that is online counts as plugged in. When no mains supply is listed,
        // the battery's status has to answer instead.
        battery.pluggedIn =
            sawMains ? mainsOnline : (status == "Charging" || status == "Full" || status == "Not charging");
        if (!battery.pluggedIn) {
            std::optional<std::int64_t> left;
            auto now = readNumber(folder / "energy_now");
            auto rate = readNumber(folder / "power_now");
            // Both values are replaced together: energy goes with power and charge with current,
            // and mixing the pairs would give a meaningless time.
            if (!now || !rate) {
                now = readNumber(folder / "charge_now");
                rate = readNumber(folder / "current_now");
            }
            // Hours times 60: 30000000 µWh at 10000000 µW gives 180 minutes. A rate of 0 would
            // divide by zero, and a result of 0 is left out below.
            if (now && rate && *rate > 0 && *now >= 0) left = *now * 60 / *rate;
            if (left && *left > 0) battery.minutesLeft = left;
        }
        return battery;
    }
    return std::nullopt;
}

std::optional<CpuSample> cpuTicks(const fs::path& root) {
    auto text = readSmallFile(root / "proc/stat", 4096);
    if (!text) return std::nullopt;
    // The first line sums all processors; its label is exactly "cpu", while the lines per core are
    // "cpu0" and so on.
    std::istringstream line(text->substr(0, text->find('\n')));
    std::string label;
    line >> label;
    if (label != "cpu") return std::nullopt;
    // user nice system idle iowait irq softirq steal
    std::uint64_t field[8] = {};
    for (auto& value : field) {
        if (!(line >> value)) {
            if (&value - field < 4) return std::nullopt;  // older kernels stop early, but not this early
            value = 0;
            // Clears the failed state so the loop can go on; the remaining fields fail the same
            // way and become 0.
            line.clear();
        }
    }
    CpuSample sample;
    // Waiting for I/O counts as idle. User 100, system 50, idle 800 and iowait 50 give 150 busy of
    // 1000. The counters only add up over time, so a load needs the difference of two samples.
    sample.busy = field[0] + field[1] + field[2] + field[5] + field[6] + field[7];
    sample.total = sample.busy + field[3] + field[4];
    return sample;
}

std::optional<double> memoryPressure(const fs::path& root) {
    auto text = readSmallFile(root / "proc/meminfo");
    if (!text) return std::nullopt;
    std::optional<double> total;
    std::optional<double> available;
    std::istringstream lines(*text);
    std::string name;
    double value = 0;
    // Each line is a name, a number and perhaps a unit, which the ignore below drops. Reading
    // stops at the first line of another shape.
    while (lines >> name >> value) {
        if (name == "MemTotal:") total = value;
        if (name == "MemAvailable:") available = value;
        lines.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (!total || !available || *total <= 0) return std::nullopt;
    // MemAvailable includes cache the kernel can reclaim, so a full cache does not look like
    // pressure. 16000000 total with 4000000 available gives 0.75.
    return std::clamp((*total - *available) / *total, 0.0, 1.0);
}

}  // namespace vel
