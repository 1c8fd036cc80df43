#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// Why a channel is being opened: first contact, or an already paired device.
enum class HandshakeMode : std::uint8_t { pair, session };

// The JSON object each side sends first, unsealed. The receiver keeps the
// bytes exactly as they travelled: the transcript hashes them, never a
// re-encoding.
struct HandshakeHello {
    std::int64_t v = 1;
    HandshakeMode mode = HandshakeMode::session;
    std::string id;     // the phone's device identifier, or the host's LAN tag
    std::string name;   // for display only
    Bytes ephemeral;    // raw X25519 public key, 32 bytes
    Bytes nonce;        // 16 bytes

    HandshakeHello() = default;
    HandshakeHello(HandshakeMode mode, std::string id, std::string name, Bytes ephemeral, Bytes nonce)
        : mode(mode), id(std::move(id)), name(std::move(name)), ephemeral(std::move(ephemeral)),
          nonce(std::move(nonce)) {}

    Json toJSON() const;
    // All six keys with their types; other keys are ignored.
    static HandshakeHello fromJSON(const Json& json);

    // Compact JSON; empty when it cannot be written.
    Bytes encode() const;
    // None for anything that is not a valid hello.
    static std::optional<HandshakeHello> decode(ByteSpan bytes);

    bool operator==(const HandshakeHello&) const = default;
};

}  // namespace vel

template <>
struct vel::JsonEnum<vel::HandshakeMode> {
    static constexpr std::array cases{std::pair{HandshakeMode::pair, std::string_view("pair")},
                                      std::pair{HandshakeMode::session, std::string_view("session")}};
};
