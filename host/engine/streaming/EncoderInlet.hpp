#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vel {

// The short way for a captured picture: from the capture's own queue
// straight into the running encoder, so the engine queue sees the frame
// only once, to send it. A picture that does not fit the open encoder (a
// new size, no encoder, none wanted at its rate, no phone to send to) is
// refused and takes the long way through the engine queue, which makes the
// encoder and opens the inlet again.
//
// The engine queue opens and closes it; offer() may run on any thread.
// Once close() has returned no offer uses the encoder any more, so the
// engine queue may replace or destroy it.
class EncoderInlet {
public:
    // Engine queue: pictures of `size` go to `encoder` from now on.
    void open(H264Encoder& encoder, Size size);
    void close();

    // Any thread, in the order the pictures were taken: none when the
    // picture went into the encoder, else the ticket it takes the long way
    // with.
    std::optional<std::uint64_t> offer(const std::shared_ptr<const PixelBuffer>& picture, std::int64_t timeMicros);
    // A picture that took the long way is stale when one taken later went
    // the short way meanwhile: the encoder already has a newer picture.
    bool isStale(std::uint64_t ticket) const;

private:
    mutable std::mutex mutex_;
    H264Encoder* encoder_ = nullptr;
    Size size_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t latestTaken_ = 0;
    bool taken_ = false;
};

}  // namespace vel
