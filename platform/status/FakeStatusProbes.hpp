#pragma once

#include "platform/status/StatusProbes.hpp"

#include <mutex>
#include <vector>

namespace vel {

// Probes that answer what the test set, and remember the media keys and
// which threads read them.
class FakeStatusProbes final : public StatusProbes {
public:
    ProbeReadings read() override {
        if (onRead) onRead();
        std::lock_guard lock(mutex_);
        ++reads;
        return readings;
    }
    // Answers `load` at once, unless the test holds the answers back.
    void readLoad(std::function<void(std::optional<double>)> done) override {
        {
            std::lock_guard lock(mutex_);
            ++loadReads;
            if (holdLoad) {
                heldLoads.push_back(std::move(done));
                return;
            }
        }
        done(load);
    }
    // Answers every held load read.
    void releaseLoads() {
        std::vector<std::function<void(std::optional<double>)>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(heldLoads);
        }
        for (auto& done : held) done(load);
    }
    void pressMediaKey(int key, std::function<void(bool sent)> done) override {
        bool sent = false;
        {
            std::lock_guard lock(mutex_);
            pressed.push_back(key);
            sent = hasPlayer;
        }
        done(sent);
    }

    // Set before the engine reads.
    ProbeReadings readings;
    std::optional<double> load;
    bool holdLoad = false;
    bool hasPlayer = true;
    int reads = 0;
    int loadReads = 0;
    std::vector<std::function<void(std::optional<double>)>> heldLoads;
    std::function<void()> onRead;
    std::vector<int> pressed;

private:
    std::mutex mutex_;
};

}  // namespace vel
