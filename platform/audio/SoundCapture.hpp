#pragma once

#include "kit/media/PcmBuffer.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vel {

// What the computer plays, recorded while this object lives: 10 ms blocks
// of 32-bit float, 48 kHz stereo, interleaved, on the back end's own thread.
// A failure is told once, on that thread too, and nothing more comes.
// Neither handler runs after the destructor returns.
class SoundCapture {
public:
    using SoundHandler = std::function<void(PcmBuffer sound)>;
    using FailureHandler = std::function<void(const std::string& description)>;
    // Starts recording at once.
    using Factory = std::function<std::unique_ptr<SoundCapture>(SoundHandler onSound, FailureHandler onFailure)>;

    virtual ~SoundCapture() = default;
};

}  // namespace vel
