// The sound path: captured sound is encoded and sent as audio packets, each
// configuration announced before the first packet made under it.

#include "host/engine/HostEngine.hpp"

#include "kit/media/VelClock.hpp"
#include "kit/protocol/messages/AudioPacket.hpp"

namespace vel {

namespace {

constexpr double audioSampleRate = 48000;
constexpr std::int64_t audioChannels = 2;
constexpr std::int64_t audioBitrate = 96000;

}  // namespace

void HostEngine::sendAudio(const PcmBuffer& sound) {
    if (!streaming_ || !engineSettings_.shareAudio || !streaming_->info || !streaming_->info->audio) return;
    if (!audioEncoder_) {
        try {
            audioEncoder_ =
                std::make_unique<AudioEncoder>(audioSampleRate, audioChannels, AudioCodecKind::aacELD, audioBitrate);
        } catch (const Error&) {
            // No sound this time; the next block tries again.
            return;
        }
    }
    const auto packets = audioEncoder_->encode(sound);
    if (packets.empty()) return;
    auto& channel = *streaming_->channel;
    if (audioEncoder_->config() != sentAudioConfig_) {
        sentAudioConfig_ = audioEncoder_->config();
        channel.sendOnQueue(MessageType::audioConfig, VelJSON::encode(*sentAudioConfig_));
    }
    // Late sound is worse than none: a backed-up connection loses this block.
    if (channel.bytesInFlight() > MediaChoices::audioBytesInFlightLimit) return;
    for (const auto& packet : packets) {
        channel.sendOnQueue(MessageType::audioPacket, AudioPacket::encode(VelClock::nowMicros(), packet));
    }
}

void HostEngine::dropAudioEncoder() {
    audioEncoder_.reset();
    sentAudioConfig_.reset();
}

}  // namespace vel
