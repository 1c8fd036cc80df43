#pragma once

#include "kit/media/H264Format.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace vel {

class SerialQueue;

// An H.264 encoder tuned for interactive streaming: every picture comes out
// of the encoder before the next goes in, no reordering, key frames at least
// every 10 seconds of presentation time and whenever one is asked for.
//
// Encoding runs on a worker thread of the encoder's own. encode() never
// waits for it: at most one picture waits for the worker, and a newer one
// takes its place (and its key-frame request with it), so a slow encode
// drops pictures instead of building a backlog. onEncoded runs on the worker.
//
// The same picture handed in again (a still screen's source repeats its last
// one) is encoded at a finer quantizer than the running one, also when it
// has to be a key frame, so a screen that stops changing ends up sharp
// although the rate control spent little on the moving pictures before.
class H264Encoder {
public:
    struct Config {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t fps = 0;
        std::int64_t bitrate = 0;  // bits per second
        bool operator==(const Config&) const = default;
    };
    using Output = std::function<void(H264Sample)>;

    // Sides must lie in 1 … 16384 and fps in 1 … 1000; anything else, or a
    // refusal of the codec, throws VideoError::encoderUnavailable.
    explicit H264Encoder(const Config& config);
    // Invalidates, then waits for the worker to finish what it is doing.
    // Never called from the worker itself: the worker holds no reference to
    // the encoder, only to the state it shares with it.
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    const Config& config() const { return config_; }
    bool usesLowLatencyMode() const { return true; }

    // Set before the first encode. It must not wait for the encoder's owner.
    void setOnEncoded(Output output);

    // Pictures must have the configured size; others are dropped.
    void encode(std::shared_ptr<const PixelBuffer> picture, std::int64_t presentationTimeMicros);
    void requestKeyframe();
    void setBitrate(std::int64_t bitsPerSecond);
    // Returns once every picture handed to encode() has been encoded.
    void flush();
    // After this, nothing is encoded and onEncoded is not called again; when
    // called off the worker it also waits for a call in progress to end.
    void invalidate();

    struct Session;

private:
    Config config_;
    std::shared_ptr<Session> session_;
    std::unique_ptr<SerialQueue> worker_;
};

}  // namespace vel
