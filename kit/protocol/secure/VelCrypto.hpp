#pragma once

#include "kit/base/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// The channel's key schedule, the random secrets and identifiers of pairing
// records, and the public names derived from a host identifier. Every value
// here must come out identical on the host and on every phone, so the labels
// below never change.
namespace VelCrypto {

inline constexpr std::string_view transcriptLabel = "velmora-transcript-v1";
inline constexpr std::string_view keyLabel = "velmora-keys-v1";
inline constexpr std::string_view pairingCodeSalt = "velmora-pin";
inline constexpr std::string_view roomLabel = "velmora-room:";
inline constexpr std::string_view lanLabel = "velmora-lan:";

// 32 random bytes: the pairing secret of a new pairing.
Bytes newSecret();
// 16 random bytes as 32 lowercase hexadecimal characters.
std::string newID();
// Whether `text` has the form newID gives: the only form a host's stored
// id may take.
bool isID(std::string_view text);

// SHA-256 over the label and both hellos, each behind its 32-bit big-endian
// length; the phone's hello always comes first.
Bytes transcript(ByteSpan client, ByteSpan host);

struct SessionKeys {
    Bytes send;     // 32 bytes
    Bytes receive;  // 32 bytes
};

// HKDF-SHA256(ikm = shared, salt = psk or 32 zeros, info = key label ‖
// transcript) to 64 bytes: 0-31 phone to host, 32-63 host to phone.
SessionKeys sessionKeys(ByteSpan shared, const std::optional<Bytes>& psk, ByteSpan transcript, bool isClient);

// Six decimal digits both users compare. Both nonces enter the derivation and
// the host committed to its nonce before it saw the phone's, so a man in the
// middle cannot search for hellos that make two codes agree.
std::string pairingCode(ByteSpan shared, ByteSpan transcript, ByteSpan clientNonce, ByteSpan hostNonce);

// The first 16 bytes of SHA-256(hostNonce): what the host's pairing hello
// carries as its nonce.
Bytes nonceCommitment(ByteSpan hostNonce);

// The host's name at the relay and in the cloud record: 32 lowercase hex.
std::string roomID(std::string_view hostID);
// The host's name on the LAN and in its hello: 16 lowercase hex.
std::string lanTag(std::string_view hostID);

}  // namespace VelCrypto

}  // namespace vel
