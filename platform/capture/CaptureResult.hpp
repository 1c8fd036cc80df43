#pragma once

#include <string>

namespace vel {

// How a capture start or a running capture ended, as what its owner does
// next.
enum class CaptureStatus {
    ok,
    // Nothing lit to show (every display asleep or unplugged): wake the
    // computer and try again.
    waitForDisplay,
    // The display server went away under the capture: start it again once
    // the server is back.
    reinit,
    // The screen cannot be read (a missing extension, a grab refused for
    // no reason the displays explain): tell the person why.
    error,
};

struct CaptureResult {
    CaptureStatus status = CaptureStatus::ok;
    // What went wrong, as a person reads it; empty when ok.
    std::string reason;

    static CaptureResult ok() { return {}; }
    static CaptureResult waitForDisplay() { return {CaptureStatus::waitForDisplay, "No display to share"}; }
    static CaptureResult reinit() { return {CaptureStatus::reinit, "X display connection lost"}; }
    static CaptureResult error(std::string reason) { return {CaptureStatus::error, std::move(reason)}; }
    bool succeeded() const { return status == CaptureStatus::ok; }
};

}  // namespace vel
