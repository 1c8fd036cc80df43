/*
 * Logs at construction why input is unavailable, then ignores each event posted to it.
 */
#include "platform/input/UnavailableInjector.hpp"

#include "kit/base/Log.hpp"

namespace vel {

UnavailableInjector::UnavailableInjector(std::string reason) : reason_(std::move(reason)) {
    Log::engine("Input from the phone is not available: " + reason_);
}

void UnavailableInjector::post(const InputEvent&) {}

}  // namespace vel
