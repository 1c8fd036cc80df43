#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/Queue.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vel {

// The streaming phone's live display previews: once a second (a cycle that
// ran long is followed after 0.2 s), one still per display, JPEG-encoded on
// the worker and sent as `displayPreview` while the phone still streams.
// One loop at most: starting again or stopping ends the one before, and a
// stopped loop sends nothing more, not even a cycle already under way. One
// request for stills at most is out with the media source: a loop started
// while its predecessor's stills are still being taken asks for its own
// once those are back, so requests in a flood cost one capture at a time.
// Lives on the engine queue.
class DisplayPreviewLoop : public std::enable_shared_from_this<DisplayPreviewLoop> {
public:
    static constexpr std::int64_t smallestSide = 64;
    static constexpr std::int64_t largestSide = 1024;
    static constexpr double cycle = 1.0;
    static constexpr double shortestSleep = 0.2;
    static constexpr int jpegQuality = 60;

    struct Hooks {
        // The streaming phone, when there is one (engine queue).
        std::function<const PhoneLink*()> streaming;
        // One still per display, longest side `pixels`; `done` on any thread.
        std::function<void(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done)> stills;
    };

    static std::shared_ptr<DisplayPreviewLoop> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                                   Hooks hooks);

    // Ends the running loop, then (unless `off`) starts one for `target`
    // with `pixels` clamped to 64…1024.
    void set(std::int64_t pixels, bool off, const std::shared_ptr<PhoneLink>& target);
    // Ends the running loop.
    void cancel();

private:
    struct Run {
        std::atomic<bool> cancelled{false};
        std::int64_t side = 0;
        std::weak_ptr<PhoneLink> target;
    };

    DisplayPreviewLoop(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker, Hooks hooks);
    void runCycle(const std::shared_ptr<Run>& run);
    // The media source is done with the stills asked for last.
    void stillsBack();
    void deliver(const std::shared_ptr<Run>& run, double started,
                 std::vector<std::pair<std::uint32_t, Bytes>> jpegs);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> worker_;
    Hooks hooks_;
    std::shared_ptr<Run> run_;
    TimerHandle sleep_;
    bool stillsOut_ = false;
    std::shared_ptr<Run> waiting_;  // the cycle to start once they are back
};

}  // namespace vel
