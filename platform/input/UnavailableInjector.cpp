#include "platform/input/UnavailableInjector.hpp"

#include "kit/base/Log.hpp"

namespace vel {

void UnavailableInjector::post(const InputEvent&) {
    if (!told_.exchange(true)) Log::engine("Input from the phone is not available: " + reason_);
}

}  // namespace vel
