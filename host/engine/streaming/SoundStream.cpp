/*
 * Turns blocks of captured sound into packets for the phone, on the engine queue. The encoder is
 * made by the first block that is really wanted, so a phone without sound costs none. Each later
 * block is encoded, its configuration is compared with the one last sent, and the packets follow
 * if the connection keeps up.
 */
#include "host/engine/streaming/SoundStream.hpp"

#include "host/engine/streaming/MediaChoices.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/protocol/messages/AudioPacket.hpp"

namespace vel {

namespace {

constexpr double audioSampleRate = 48000;
constexpr std::int64_t audioChannels = 2;
constexpr std::int64_t audioBitrate = 96000;

}  // namespace

void SoundStream::start(std::shared_ptr<PhoneLink> target) {
    VEL_ON_QUEUE(*queue_);
    target_ = std::move(target);
    encoder_.reset();
    // Forgotten so that the next phone is told the configuration even when it equals the last one.
    sentConfig_.reset();
}

void SoundStream::stop() {
    VEL_ON_QUEUE(*queue_);
    target_.reset();
    encoder_.reset();
    sentConfig_.reset();
}

void SoundStream::send(const PcmBuffer& sound, bool shared) {
    VEL_ON_QUEUE(*queue_);
    if (!target_ || !shared || !target_->request() || !target_->request()->audio) return;
    if (!encoder_) {
        try {
            encoder_ = std::make_unique<AudioEncoder>(audioSampleRate, audioChannels, AudioCodecKind::aacELD, audioBitrate);
        } catch (const Error&) {
            return;
        }
    }
    const auto packets = encoder_->encode(sound);
    if (packets.empty()) return;
    // Done ahead of the backlog check: a dropped block still leaves the phone knowing the
    // configuration for the blocks after it.
    if (encoder_->config() != sentConfig_) {
        sentConfig_ = encoder_->config();
        target_->send(MessageType::audioConfig, VelJSON::encode(*sentConfig_));
    }
    // Late sound is worse than none: a backed-up connection loses this block.
    if (target_->bytesInFlight() > MediaChoices::audioBytesInFlightLimit) return;
    for (const auto& packet : packets) {
        target_->send(MessageType::audioPacket, AudioPacket::encode(VelClock::nowMicros(), packet));
    }
}

}  // namespace vel
