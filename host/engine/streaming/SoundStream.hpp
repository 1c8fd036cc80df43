#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/media/encoding/AudioEncoder.hpp"
#include "kit/media/PcmBuffer.hpp"

#include <memory>
#include <optional>

namespace vel {

// The sound of the streaming session: captured sound is encoded and sent as
// audio packets, each configuration announced before the first packet made
// under it. Lives on the engine queue; start() points it at the streaming
// phone with a fresh encoder, stop() drops the encoder. An encoder that
// cannot be made loses that block of sound; the next block tries again.
class SoundStream {
public:
    explicit SoundStream(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void start(std::shared_ptr<PhoneLink> target);
    void stop();

    // Sends nothing unless `shared` and the phone asked for sound.
    void send(const PcmBuffer& sound, bool shared);

private:
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<PhoneLink> target_;
    std::unique_ptr<AudioEncoder> encoder_;
    std::optional<AudioConfig> sentConfig_;
};

}  // namespace vel
