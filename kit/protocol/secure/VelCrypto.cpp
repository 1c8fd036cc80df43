/*
 * Turns two hellos and an agreed secret into channel keys and a pairing code, and host identifiers
 * into public names. The transcript digest enters both sessionKeys and pairingCode, so sides that
 * saw different hellos end up with different results. No state is kept between calls, so both
 * sides must pass the same inputs in the same order.
 */
#include "kit/protocol/secure/VelCrypto.hpp"

#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <algorithm>
#include <cstdio>

namespace vel::VelCrypto {

namespace {

constexpr std::size_t secretSize = 32;
constexpr std::size_t idSize = 16;
constexpr std::size_t commitmentSize = 16;

std::string labelledDigestHex(std::string_view label, std::string_view hostID) {
    return hexString(crypto::Sha256().update(bytesOf(label)).update(bytesOf(hostID)).finish());
}

// The length marks where each input ends; without it "ab" then "c" would hash like "a" then "bc".
void appendLengthPrefixed(crypto::Sha256& hash, ByteSpan bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t length[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    hash.update(length).update(bytes);
}

}  // namespace

Bytes newSecret() { return randomBytes(secretSize); }

std::string newID() { return hexString(randomBytes(idSize)); }

bool isID(std::string_view text) {
    const auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // Uppercase digits are refused, so an identifier has a single spelling.
    return text.size() == 2 * idSize && std::all_of(text.begin(), text.end(), digit);
}

Bytes transcript(ByteSpan client, ByteSpan host) {
    crypto::Sha256 hash;
    hash.update(bytesOf(transcriptLabel));
    appendLengthPrefixed(hash, client);
    appendLengthPrefixed(hash, host);
    const auto digest = hash.finish();
    return Bytes(digest.begin(), digest.end());
}

SessionKeys sessionKeys(ByteSpan shared, const std::optional<Bytes>& psk, ByteSpan transcript, bool isClient) {
    const Bytes zeros(secretSize, 0);
    Bytes info = bytesOf(keyLabel);
    info.insert(info.end(), transcript.begin(), transcript.end());
    const auto okm = crypto::hkdfSha256(shared, psk ? ByteSpan(*psk) : ByteSpan(zeros), info, 2 * secretSize);
    Bytes phoneToHost(okm.begin(), okm.begin() + secretSize);
    Bytes hostToPhone(okm.begin() + secretSize, okm.end());
    // One side's send key is the other's receive key, so only the order differs by role.
    if (isClient) return {std::move(phoneToHost), std::move(hostToPhone)};
    return {std::move(hostToPhone), std::move(phoneToHost)};
}

std::string pairingCode(ByteSpan shared, ByteSpan transcript, ByteSpan clientNonce, ByteSpan hostNonce) {
    Bytes info(transcript.begin(), transcript.end());
    // The nonces are joined without lengths, which stays unambiguous while both have a fixed size,
    // as the channel ensures with 16 bytes each.
    info.insert(info.end(), clientNonce.begin(), clientNonce.end());
    info.insert(info.end(), hostNonce.begin(), hostNonce.end());
    const auto okm = crypto::hkdfSha256(shared, bytesOf(pairingCodeSalt), info, 8);
    std::uint64_t value = 0;
    for (auto b : okm) value = (value << 8) | b;
    char text[32];
    // Leading zeros are kept: a value of 12000042 leaves 42 and gives "000042".
    std::snprintf(text, sizeof text, "%06llu", static_cast<unsigned long long>(value % 1'000'000));
    return text;
}

Bytes nonceCommitment(ByteSpan hostNonce) {
    const auto digest = crypto::sha256(hostNonce);
    return Bytes(digest.begin(), digest.begin() + commitmentSize);
}

// The digest has 64 hex characters; the first 32 stand for its first 16 bytes.
std::string roomID(std::string_view hostID) { return labelledDigestHex(roomLabel, hostID).substr(0, 32); }

std::string lanTag(std::string_view hostID) { return labelledDigestHex(lanLabel, hostID).substr(0, 16); }

}  // namespace vel::VelCrypto
