#include "kit/protocol/secure/RecordCipher.hpp"

#include <array>

namespace vel {

namespace {

// Four zero bytes, then the counter big-endian.
std::array<std::uint8_t, crypto::chachaNonceSize> nonceFor(std::uint64_t counter) {
    std::array<std::uint8_t, crypto::chachaNonceSize> nonce{};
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
    // OpenSSL's ChaCha20-Poly1305 runs markedly slower once a message is fed
    // in more than one piece, so the plaintext is gathered first and sealed
    // in place in one call. It is appended rather than copied over room made
    // first, which would fill the room with zeros for nothing.
    const auto size = head.size() + body.size();
    out.resize(offset);
    out.reserve(offset + size + tagSize);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    out.resize(offset + size + tagSize);
    auto* at = out.data() + offset;
    send_.seal(nonce, {}, ByteSpan(at, size), at);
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

std::uint8_t RecordCipher::openInPlace(Bytes& record) {
    if (record.size() < tagSize + 1) throw Failure(Failure::Code::tooShort);
    if (receiveCounter_ == counterLimit) throw Failure(Failure::Code::exhausted);
    const auto nonce = nonceFor(receiveCounter_);
    const auto split = record.size() - tagSize;
    // Opened in one call (see sealInto), then the tag and the first byte are
    // taken off.
    const ByteSpan sealed(record);
    receive_.open(nonce, {}, sealed.first(split), sealed.subspan(split), record.data());
    ++receiveCounter_;
    const auto head = record.front();
    record.resize(split);
    record.erase(record.begin());
    return head;
}

}  // namespace vel
