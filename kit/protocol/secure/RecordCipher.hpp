#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <cstdint>
#include <functional>
#include <limits>

namespace vel {

// Seals and opens the records of one established channel with
// ChaCha20-Poly1305: one key per direction, and a nonce built from the
// direction's record counter, so no nonce travels and records open only in
// the order they were sealed. Not thread-safe: its channel uses it on one
// queue. A record is the ciphertext (as long as the plaintext) then the tag.
class RecordCipher {
public:
    class Failure : public Error {
    public:
        enum class Code { tooShort, exhausted };
        explicit Failure(Code code)
            : Error(code == Code::tooShort ? "record too short" : "record counter exhausted"), code(code) {}
        Code code;
        bool operator==(const Failure& other) const { return code == other.code; }
    };

    static constexpr std::size_t tagSize = crypto::poly1305TagSize;
    static constexpr std::uint64_t counterLimit = std::numeric_limits<std::uint64_t>::max();

    RecordCipher(ByteSpan sendKey, ByteSpan receiveKey) : RecordCipher(sendKey, receiveKey, 0, 0) {}
    // Starting counters other than 0 exist only to reach the counter limit in tests.
    RecordCipher(ByteSpan sendKey, ByteSpan receiveKey, std::uint64_t sendCounter, std::uint64_t receiveCounter);

    // Throws Failure(exhausted) or crypto::CryptoError; no counter moves then.
    Bytes seal(ByteSpan plaintext);
    // Throws Failure(tooShort), Failure(exhausted) or crypto::CryptoError
    // (authenticationFailed when the tag does not verify); no counter moves then.
    Bytes open(ByteSpan record);

    // The same record as seal(head ‖ body), written into `out` from `offset`
    // on (the bytes before it are left alone, so a caller can reserve room
    // for a frame header). The plaintext is gathered there and sealed in
    // place: the payload is copied once.
    void sealInto(ByteSpan head, ByteSpan body, Bytes& out, std::size_t offset);
    // Opens a record whose plaintext is at least one byte where it lies:
    // hands back the plaintext's first byte and leaves the rest of it in
    // `record`, so a received frame becomes its message's payload without a
    // buffer of its own. A record too short to hold one byte of plaintext
    // throws Failure(tooShort) without being opened; after any failure
    // `record` holds nothing to use.
    std::uint8_t openInPlace(Bytes& record);

private:
    crypto::ChaChaPoly send_;
    crypto::ChaChaPoly receive_;
    std::uint64_t sendCounter_;
    std::uint64_t receiveCounter_;
};

}  // namespace vel

template <>
struct std::hash<vel::RecordCipher::Failure> {
    std::size_t operator()(const vel::RecordCipher::Failure& f) const noexcept {
        return static_cast<std::size_t>(f.code);
    }
};
