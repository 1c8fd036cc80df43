#pragma once

#include "kit/reach/CloudDirectory.hpp"

#include <map>
#include <mutex>
#include <vector>

namespace vel {

// A cloud directory in memory: records by room, every call noted, and an
// availability and a failure the test sets. Any thread.
class FakeCloudDirectory final : public CloudDirectory {
public:
    Availability availability() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("availability");
        return availability_;
    }
    void publish(const std::string& roomID, const Entry& entry) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("publish");
        if (failure_) throw Error(*failure_);
        records_[roomID] = entry;
    }
    void remove(const std::string& roomID) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("remove");
        if (failure_) throw Error(*failure_);
        records_.erase(roomID);
    }
    std::optional<Entry> lookup(const std::string& roomID) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("lookup");
        if (failure_) throw Error(*failure_);
        const auto found = records_.find(roomID);
        if (found == records_.end()) return std::nullopt;
        return found->second;
    }

    void setAvailability(Availability availability) {
        std::lock_guard lock(mutex_);
        availability_ = std::move(availability);
    }
    // Every later write, removal and lookup throws an error with this text;
    // none lets them succeed again.
    void setFailure(std::optional<std::string> failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }
    std::optional<Entry> record(const std::string& roomID) {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(roomID);
        if (found == records_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::mutex mutex_;
    Availability availability_ = Availability::available();
    std::optional<std::string> failure_;
    std::map<std::string, Entry> records_;
    std::vector<std::string> calls_;
};

}  // namespace vel
