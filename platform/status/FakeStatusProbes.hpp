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
    bool hasPlayer = true;
    int reads = 0;
    std::function<void()> onRead;
    std::vector<int> pressed;

private:
    std::mutex mutex_;
};

}  // namespace vel
