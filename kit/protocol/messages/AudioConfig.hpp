#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>

namespace vel {

enum class AudioCodecKind : std::uint8_t { aacELD, pcm16 };

// The format of the audio packets that follow; sent again when it changes.
struct AudioConfig {
    AudioCodecKind codec = AudioCodecKind::pcm16;
    double sampleRate = 0;  // per channel; must be finite to be written
    std::int64_t channels = 0;
    std::int64_t framesPerPacket = 0;
    std::optional<Bytes> magicCookie;  // the decoder's configuration bytes

    Json toJSON() const;
    static AudioConfig fromJSON(const Json& json);
    bool operator==(const AudioConfig&) const = default;
};

}  // namespace vel

template <>
struct vel::JsonEnum<vel::AudioCodecKind> {
    static constexpr std::array cases{std::pair{AudioCodecKind::aacELD, std::string_view("aac-eld")},
                                      std::pair{AudioCodecKind::pcm16, std::string_view("pcm16")}};
};
