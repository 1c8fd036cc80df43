#include "platform/status/CpuLoad.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vel {

namespace {

constexpr double youngest = 0.3;
constexpr double oldest = 60;
constexpr double measuringTime = 0.5;

}  // namespace

CpuLoad::Means CpuLoad::standardMeans(const std::filesystem::path& root) {
    Means means;
    means.uptime = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    means.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    means.sample = [root] { return cpuTicks(root); };
    return means;
}

std::optional<double> CpuLoad::load() {
    const double now = means_.uptime();
    CpuSample baseline;
    bool fresh = false;
    {
        std::lock_guard lock(mutex_);
        const double age = now - cachedAt_;
        fresh = empty_ || age > oldest || age < youngest;
        baseline = cached_;
    }
    if (fresh) {
        auto first = means_.sample();
        if (!first) return std::nullopt;
        baseline = *first;
        means_.sleep(measuringTime);
    }
    auto second = means_.sample();
    if (!second) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        cached_ = *second;
        cachedAt_ = means_.uptime();
        empty_ = false;
    }
    if (second->total == baseline.total) return std::nullopt;
    const double busy = static_cast<double>(second->busy - baseline.busy);
    const double total = static_cast<double>(second->total - baseline.total);
    return std::min(1.0, busy / total);
}

}  // namespace vel
