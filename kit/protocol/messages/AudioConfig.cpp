/*
 * Converts the audio format to a JSON object and back, using the same five keys in both
 * directions.
 */
#include "kit/protocol/messages/AudioConfig.hpp"

namespace vel {

Json AudioConfig::toJSON() const {
    return JsonObjectWriter()
        .set("codec", codec)
        .set("sampleRate", sampleRate)
        .set("channels", channels)
        .set("framesPerPacket", framesPerPacket)
        .set("magicCookie", magicCookie)
        .take();
}

// Only magicCookie may be absent, as for PCM, where the encoder sets none; the other four keys are
// required.
AudioConfig AudioConfig::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .codec = r.required<AudioCodecKind>("codec"),
        .sampleRate = r.required<double>("sampleRate"),
        .channels = r.required<std::int64_t>("channels"),
        .framesPerPacket = r.required<std::int64_t>("framesPerPacket"),
        .magicCookie = r.optional<Bytes>("magicCookie"),
    };
}

}  // namespace vel
