#pragma once

#include "platform/power/PowerAssertion.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vel {

// For tests: a power hold that remembers every change of state in a record
// the test keeps. One thread at a time.
class FakePowerAssertion final : public PowerAssertion {
public:
    struct Record {
        Kind kind;
        std::string reason;
        std::vector<bool> changes;
    };
    explicit FakePowerAssertion(std::shared_ptr<Record> record = std::make_shared<Record>())
        : record_(std::move(record)) {}
    void set(bool on) override {
        if (on == held_) return;
        held_ = on;
        record_->changes.push_back(on);
    }
    bool isHeld() const override { return held_; }

private:
    std::shared_ptr<Record> record_;
    bool held_ = false;
};

}  // namespace vel
