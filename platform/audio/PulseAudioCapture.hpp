#pragma once

#include "kit/media/PcmBuffer.hpp"
#include "platform/audio/SoundCapture.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vel {

// Records what the computer plays: the monitor of the default sink of the
// PulseAudio server (or PipeWire's PulseAudio service), as 10 ms blocks of
// 32-bit float, 48 kHz stereo, interleaved. Runs on a thread of its own
// (PulseAudio's threaded main loop), where both callbacks are called; an
// idle monitor delivers nothing. Without a server, or when the stream fails,
// `onFailure` is told once with a description and nothing more happens (a
// failure to begin at all is told before the constructor returns).
class PulseAudioCapture final : public SoundCapture {
public:

    static constexpr double sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr std::int64_t blockFrames = 480;

    // Starts recording at once, from `source` (a monitor's name; the default
    // output's monitor unless told otherwise).
    PulseAudioCapture(SoundHandler onSound, FailureHandler onFailure, std::string source = "@DEFAULT_MONITOR@");
    // Stops; neither callback runs after it returns.
    ~PulseAudioCapture() override;
    PulseAudioCapture(const PulseAudioCapture&) = delete;
    PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

    struct Loop;

private:
    std::unique_ptr<Loop> loop_;
};

}  // namespace vel
