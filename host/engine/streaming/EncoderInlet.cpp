#include "host/engine/streaming/EncoderInlet.hpp"

namespace vel {

void EncoderInlet::open(H264Encoder& encoder, Size size) {
    std::lock_guard lock(mutex_);
    encoder_ = &encoder;
    size_ = size;
}

void EncoderInlet::close() {
    std::lock_guard lock(mutex_);
    encoder_ = nullptr;
}

std::optional<std::uint64_t> EncoderInlet::offer(const std::shared_ptr<const PixelBuffer>& picture,
                                                 std::int64_t timeMicros) {
    std::lock_guard lock(mutex_);
    const auto ticket = nextTicket_++;
    if (!picture || !encoder_ || size_ != Size{double(picture->width()), double(picture->height())}) return ticket;
    // Held while the encoder takes it: that only hands the picture to its
    // worker, and close() must wait until it is done.
    encoder_->encode(picture, timeMicros);
    latestTaken_ = ticket;
    taken_ = true;
    return std::nullopt;
}

bool EncoderInlet::isStale(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return taken_ && ticket < latestTaken_;
}

}  // namespace vel
