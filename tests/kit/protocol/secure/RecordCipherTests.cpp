/*
 * Plays both ends of an encrypted link with pairs of record ciphers. A record is the plaintext
 * plus a 16-byte tag; its nonce comes from a counter that is not sent, so sender and receiver must
 * count in step. The tests therefore watch when a counter moves, when it must stay put, and what
 * happens at its limit. The last one checks that the forms working on a caller's buffer give the
 * same bytes as the plain ones.
 */
#include "kit/protocol/secure/RecordCipher.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// The constructor takes the send key first and the receive key second, so the two ends of a link
// pass these in opposite order.
const Bytes keyA(32, 0xa1);
const Bytes keyB(32, 0xb2);

// Only RecordCipher::Failure is caught. A CryptoError from a failed tag passes through and fails
// the test, so the two kinds of error cannot be confused.
RecordCipher::Failure::Code failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RecordCipher::Failure& f) {
        return f.code;
    }
    ADD_FAILURE() << "no RecordCipher::Failure";
    return {};
}

}  // namespace

TEST(RecordCipher, peersOpenEachOthersRecordsInOrder) {
    RecordCipher phone(keyA, keyB);
    RecordCipher host(keyB, keyA);
    const auto empty = phone.seal({});
    EXPECT_EQ(empty.size(), 16u);
    EXPECT_TRUE(host.open(empty).empty());

    // Each direction counts separately: the phone has already sent one record, yet the host's
    // first still uses counter 0.
    const auto first = host.seal(bytesOf("one"));
    const auto second = host.seal(bytesOf("two"));
    EXPECT_EQ(first.size(), 3u + 16u);
    // Out of order: the second record fails under counter 0 and leaves it there.
    EXPECT_THROW(phone.open(second), crypto::CryptoError);
    EXPECT_EQ(textOf(phone.open(first)), "one");
    EXPECT_EQ(textOf(phone.open(second)), "two");
    // A replayed record no longer opens.
    EXPECT_THROW(phone.open(second), crypto::CryptoError);
}

TEST(RecordCipher, firstRecordUsesTheZeroNonce) {
    RecordCipher cipher(keyA, keyB);
    crypto::ChaChaPoly raw(keyA);
    const auto plaintext = bytesOf("hello");
    Bytes expected(plaintext.size() + 16);
    // The expected record is built with the bare cipher: a 12-byte nonce and no associated data.
    raw.seal(Bytes(12, 0), {}, plaintext, expected.data());
    EXPECT_EQ(cipher.seal(plaintext), expected);
    // The second uses counter 1 in the last eight bytes, big-endian.
    Bytes nonce1(12, 0);
    nonce1[11] = 1;
    raw.seal(nonce1, {}, plaintext, expected.data());
    EXPECT_EQ(cipher.seal(plaintext), expected);
}

TEST(RecordCipher, everyFlippedBitFailsAndLeavesTheCounter) {
    RecordCipher sender(keyA, keyB);
    RecordCipher receiver(keyB, keyA);
    const auto record = sender.seal(bytesOf("abc"));
    // "abc" seals to 3 + 16 = 19 bytes, so this flips 152 bits one at a time, in ciphertext and
    // tag alike. Bit 10, for example, is byte 1 with mask 0x04.
    for (std::size_t bit = 0; bit < record.size() * 8; ++bit) {
        auto bad = record;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_THROW(receiver.open(bad), crypto::CryptoError) << bit;
    }
    // Had one of the failures advanced the counter, the intact record would no longer open.
    EXPECT_EQ(textOf(receiver.open(record)), "abc");
}

TEST(RecordCipher, shortRecordsAndExhaustedCounters) {
    RecordCipher receiver(keyB, keyA);
    // 15 bytes cannot even hold the tag.
    EXPECT_EQ(failureOf([&] { receiver.open(Bytes(15, 0)); }), RecordCipher::Failure::Code::tooShort);
    EXPECT_EQ(failureOf([&] { receiver.open({}); }), RecordCipher::Failure::Code::tooShort);
    RecordCipher sender(keyA, keyB);
    EXPECT_EQ(textOf(receiver.open(sender.seal(bytesOf("x")))), "x");  // counter still 0 before

    const auto limit = RecordCipher::counterLimit;
    // The last two arguments are the starting send and receive counters. This cipher can seal one
    // more record and open none; its peer can open exactly one.
    RecordCipher last(keyA, keyB, limit - 1, limit);
    RecordCipher lastPeer(keyB, keyA, 0, limit - 1);
    const auto record = last.seal(bytesOf("final"));
    EXPECT_EQ(textOf(lastPeer.open(record)), "final");
    EXPECT_EQ(failureOf([&] { last.seal(bytesOf("one more")); }), RecordCipher::Failure::Code::exhausted);
    // 20 bytes is long enough for a record, so the spent counter is the reason reported.
    EXPECT_EQ(failureOf([&] { last.open(Bytes(20, 0)); }), RecordCipher::Failure::Code::exhausted);
    // Opening the final record moved the peer's counter to the limit, so the replay is refused as
    // exhausted, not as a bad tag.
    EXPECT_EQ(failureOf([&] { lastPeer.open(record); }), RecordCipher::Failure::Code::exhausted);
    EXPECT_EQ(RecordCipher::Failure(RecordCipher::Failure::Code::tooShort),
              RecordCipher::Failure(RecordCipher::Failure::Code::tooShort));
}

TEST(RecordCipher, splitFormsMatchTheWholeRecord) {
    // Two senders and two openers with equal keys, so both forms run at counter 0 and their output
    // can be compared byte for byte.
    RecordCipher a(keyA, keyB), b(keyA, keyB);
    RecordCipher openerA(keyB, keyA), openerB(keyB, keyA);
    const std::uint8_t type[] = {0x40};
    const auto payload = bytesOf("clipboard text");
    Bytes framed = {9, 9, 9, 9};
    // Seals type and payload as one plaintext from offset 4 on, leaving the four bytes before it
    // untouched.
    a.sealInto(type, payload, framed, 4);
    auto whole = payload;
    whole.insert(whole.begin(), 0x40);
    const auto record = b.seal(whole);
    EXPECT_EQ(Bytes(framed.begin() + 4, framed.end()), record);
    EXPECT_EQ(Bytes(framed.begin(), framed.begin() + 4), Bytes(4, 9));

    auto opened = record;
    // Returns the first plaintext byte and leaves only the payload in the buffer.
    EXPECT_EQ(openerA.openInPlace(opened), 0x40);
    EXPECT_EQ(opened, payload);
    EXPECT_EQ(openerB.open(record), whole);
    // A record with an empty plaintext has no first byte.
    RecordCipher c(keyA, keyB);
    auto empty = c.seal({});
    // openerA is already at counter 1 while this record was sealed under 0, so its tag could not
    // match. Getting tooShort shows that the length is checked before decryption.
    EXPECT_EQ(failureOf([&] { openerA.openInPlace(empty); }), RecordCipher::Failure::Code::tooShort);
}
