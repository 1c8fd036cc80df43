/*
 * Encrypts outgoing records and decrypts incoming ones, with a separate key and counter for each
 * direction. The nonce comes from the counter and is not part of the record, so both ends must
 * handle records in the same order with none skipped. A counter moves on only after its record
 * succeeded, and at counterLimit the direction refuses further work.
 */
#include "kit/protocol/RecordCipher.hpp"

#include <array>

namespace vel {

namespace {

// Four zero bytes, then the counter big-endian.
std::array<std::uint8_t, crypto::chachaNonceSize> nonceFor(std::uint64_t counter) {
    std::array<std::uint8_t, crypto::chachaNonceSize> nonce{};
    // Counter 258 puts 1 in byte 10 and 2 in byte 11.
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
    return nonce;
}

}  // namespace

RecordCipher::RecordCipher(ByteSpan sendKey, ByteSpan receiveKey, std::uint64_t sendCounter,
                           std::uint64_t receiveCounter)
    : send_(sendKey), receive_(receiveKey), sendCounter_(sendCounter), receiveCounter_(receiveCounter) {}

void RecordCipher::sealInto(ByteSpan head, ByteSpan body, Bytes& out, std::size_t offset) {
    if (sendCounter_ == counterLimit) throw Failure(Failure::Code::exhausted);
    const auto nonce = nonceFor(sendCounter_);
    // Bytes of out before offset are kept, so a caller can place its own prefix there; anything
    // after is replaced by the ciphertext and tag.
    out.resize(offset + head.size() + body.size() + tagSize);
    send_.seal(nonce, {}, head, body, out.data() + offset);
    ++sendCounter_;
}

Bytes RecordCipher::seal(ByteSpan plaintext) {
    Bytes out;
    sealInto({}, plaintext, out, 0);
    return out;
}

Bytes RecordCipher::open(ByteSpan record) {
    if (record.size() < tagSize) throw Failure(Failure::Code::tooShort);
    if (receiveCounter_ == counterLimit) throw Failure(Failure::Code::exhausted);
    const auto nonce = nonceFor(receiveCounter_);
    const auto split = record.size() - tagSize;
    Bytes plaintext(split);
    receive_.open(nonce, {}, record.first(split), record.subspan(split), plaintext.data());
    ++receiveCounter_;
    return plaintext;
}

// Opens a record like open(), but puts the first plaintext byte in the return value and the others
// in rest, so at least one byte must precede the tag. With exactly one, rest ends up empty.
std::uint8_t RecordCipher::openSplit(ByteSpan record, Bytes& rest) {
    if (record.size() < tagSize + 1) throw Failure(Failure::Code::tooShort);
    if (receiveCounter_ == counterLimit) throw Failure(Failure::Code::exhausted);
    const auto nonce = nonceFor(receiveCounter_);
    const auto split = record.size() - tagSize;
    std::uint8_t head = 0;
    // Resized before decryption, so after a throw rest no longer holds what the caller had in it.
    rest.resize(split - 1);
    receive_.open(nonce, {}, record.first(split), record.subspan(split), &head, 1, rest.data());
    ++receiveCounter_;
    return head;
}

}  // namespace vel
