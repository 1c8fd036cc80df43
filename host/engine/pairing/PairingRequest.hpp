#pragma once

#include <functional>
#include <string>

namespace vel {

// A pairing waiting for the user's answer, as the user interface lists it.
// Only the first answer of a request counts; an unanswered one is declined
// after 90 s.
struct PairingRequest {
    std::string id;  // fresh for each request; the key the engine finds it by
    std::string deviceName;
    std::string code;  // six digits, or "------" when the channel has none
    // true approves, false declines; any thread, returns at once.
    std::function<void(bool approve)> respond;
};

}  // namespace vel
