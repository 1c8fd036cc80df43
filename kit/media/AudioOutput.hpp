#pragma once

#include "kit/media/PcmBuffer.hpp"

#include <functional>

namespace vel {

// Where decoded sound is played: a device stream with a queue of scheduled
// buffers. Implementations play on their own thread; `played` handlers run
// there once a buffer has been heard. A buffer that will never be heard
// because the device failed has its handler run as well, so the owner's
// account of queued sound returns to zero; buffers forgotten by connect() or
// stop() never have theirs run, and none runs after those calls return.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Stops, forgets every scheduled buffer and connects in `format`; nothing
    // is heard until start() and play().
    virtual void connect(const AudioFormat& format) = 0;
    // Queues a buffer in the connected format behind those already queued.
    virtual void schedule(PcmBuffer buffer, std::function<void()> played) = 0;
    // Whether the device stream has been started (and has not failed).
    virtual bool isRunning() const = 0;
    // Starts the device stream; a failure is not reported here, it only
    // leaves isRunning() false so a later start tries again.
    virtual void start() = 0;
    // Begins playing what is queued.
    virtual void play() = 0;
    // Stops playing and the device stream and forgets what is queued; the
    // connection is kept.
    virtual void stop() = 0;
};

}  // namespace vel
