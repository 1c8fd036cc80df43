#pragma once

#include "platform/power/PowerAssertion.hpp"

#include <memory>

namespace vel {

// The keep-awake setting's hold: while on, this computer does not fall
// asleep on its own, so phones can reach it. Main thread; owns the hold.
class KeepAwake {
public:
    explicit KeepAwake(std::unique_ptr<PowerAssertion> hold) : hold_(std::move(hold)) {}

    void set(bool on) { hold_->set(on); }

private:
    std::unique_ptr<PowerAssertion> hold_;
};

}  // namespace vel
