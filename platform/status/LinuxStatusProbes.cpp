/*
 * Gathers one status report from the kernel's files, the home volume and the session bus's media
 * players. A read runs its probes one after another on the caller's thread and waits for the
 * players and any artwork. The processors' load and the media keys go to other queues instead and
 * answer through their callbacks.
 */
#include "platform/status/ArtworkLoader.hpp"
#include "platform/status/CpuLoad.hpp"
#include "platform/status/MprisPlayers.hpp"
#include "platform/status/StatusProbes.hpp"
#include "platform/status/SystemProbes.hpp"

#include "kit/base/SerialQueue.hpp"

#include <algorithm>

namespace vel {

namespace {

class LinuxStatusProbes final : public StatusProbes {
public:
    // The sampler copies `root_`, since the parameter has been moved from by then; `root_` must
    // therefore stay declared before `cpu_`. With its own copy it can run on the load's queue
    // without touching this object.
    LinuxStatusProbes(std::filesystem::path root, std::filesystem::path home, std::shared_ptr<DbusBus> session)
        : root_(std::move(root)),
          home_(std::move(home)),
          cpu_(CpuLoad::make(std::make_shared<SerialQueue>("velmora.cpuload"),
                             [root = root_] { return cpuTicks(root); })),
          players_(std::move(session)),
          artwork_(fetchOverHttps) {}

    ProbeReadings read() override {
        ProbeReadings readings;
        readings.storage = storageCapacity(home_);
        readings.model = hardwareModel(root_);
        readings.battery = batteryInfo(root_);
        readings.memory = memoryPressure(root_);
        if (auto player = players_.chosen()) {
            auto playing = nowPlayingOf(*player);
            // Only the chosen player's cover is loaded, and only when it names one.
            if (!player->artUrl.empty()) playing.artwork = artwork_.load(player->artUrl);
            readings.nowPlaying = std::move(playing);
        }
        return readings;
    }

    void readLoad(std::function<void(std::optional<double>)> done) override { cpu_->read(std::move(done)); }

    void pressMediaKey(int key, std::function<void(bool sent)> done) override {
        // Out-of-range keys go to the nearest valid one: -1 acts as 0 and 7 as 2.
        players_.press(static_cast<MprisPlayers::Key>(std::clamp(key, 0, 2)), std::move(done));
    }

private:
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::shared_ptr<CpuLoad> cpu_;
    MprisPlayers players_;
    ArtworkLoader artwork_;
};

}  // namespace

std::shared_ptr<StatusProbes> makeLinuxStatusProbes(std::filesystem::path root, std::filesystem::path home,
                                                    std::shared_ptr<DbusBus> session) {
    return std::make_shared<LinuxStatusProbes>(std::move(root), std::move(home), std::move(session));
}

}  // namespace vel
