#pragma once

#include "kit/media/AudioOutput.hpp"
#include "kit/base/Bytes.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct pa_simple;

namespace vel {

// Plays through the PulseAudio server (or PipeWire's PulseAudio service).
// pa_simple blocks, so a thread of its own opens the stream, writes the
// queued buffers and tells when they have been heard (from the stream's
// latency). Without a server the stream fails to open: isRunning() falls
// back to false, the buffers count as done, and the next start tries again.
class PulseAudioOutput final : public AudioOutput {
public:
    explicit PulseAudioOutput(std::string streamName = "Velmora sound");
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    void connect(const AudioFormat& format) override;
    void schedule(PcmBuffer buffer, std::function<void()> played) override;
    bool isRunning() const override;
    void start() override;
    void play() override;
    void stop() override;

private:
    struct Item {
        Bytes samples;  // interleaved 32-bit float, little-endian
        std::int64_t frames = 0;
        std::function<void()> played;
    };
    struct Written {
        std::int64_t endFrame = 0;  // frames written up to and including this buffer
        std::function<void()> played;
    };

    void run();
    void forget();
    // With the lock held: runs the handlers of every buffer that will now
    // never be heard.
    void abandon();
    // With the lock held: runs the handlers of the buffers heard so far.
    void reportHeard(std::int64_t heardFrames);

    std::string streamName_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<AudioFormat> format_;
    std::uint64_t generation_ = 0;  // raised by connect and stop
    std::deque<Item> waiting_;
    std::deque<Written> written_;
    std::int64_t writtenFrames_ = 0;
    bool running_ = false;
    bool playing_ = false;
    bool quit_ = false;
    pa_simple* stream_ = nullptr;  // opened, written and closed on the thread only
    std::uint64_t streamGeneration_ = 0;
    std::thread thread_;
};

}  // namespace vel
