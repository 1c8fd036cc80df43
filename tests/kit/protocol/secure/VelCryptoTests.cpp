/*
 * Checks the identifiers, key schedule and hello encoding that a phone and a host must compute
 * alike. The pinned tests compare against literal results, while the others check relations, such
 * as one side's send key being the other's receive key. FixedPairing supplies repeatable input:
 * its two encoded hellos make the transcript, and the transcript and the X25519 shared secret feed
 * both the session keys and the pairing code. Values that are random by design are checked for
 * shape and for being different.
 */
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "kit/protocol/secure/HandshakeHello.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vel;

namespace {

// An empty string passes too, so callers check the length separately.
bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Pinned: every phone and host must derive exactly these names from this
// identifier, so a change here breaks the relay, the cloud record and the LAN.
TEST(VelCryptoIdentifiers, roomIDAndLanTagArePinned) {
    const std::string hostID = "3f2a9c0d5e7b41a8b6c2d9e0f1a2b3c4";
    EXPECT_EQ(VelCrypto::roomID(hostID), "314b7a1112f2529f70bdd03261102bb9");
    EXPECT_EQ(VelCrypto::lanTag(hostID), "7f26727889d2c6f4");
    // The two come from different digests, not one cut two ways.
    EXPECT_NE(VelCrypto::roomID(hostID).substr(0, 16), VelCrypto::lanTag(hostID));
    EXPECT_NE(VelCrypto::roomID("other"), VelCrypto::roomID(hostID));
    // Even an empty identifier gives names of full length: 32 hex digits for the room and 16 for
    // the LAN tag.
    EXPECT_EQ(VelCrypto::roomID("").size(), 32u);
    EXPECT_EQ(VelCrypto::lanTag("").size(), 16u);
}

TEST(VelCryptoIdentifiers, newIDAndSecretAreFreshRandomValues) {
    const auto a = VelCrypto::newID();
    const auto b = VelCrypto::newID();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(isLowerHex(a)) << a;
    EXPECT_NE(a, b);
    // The size is 32 here as well, but it counts raw bytes, whereas newID returns 32 hex digits of
    // text.
    const auto s = VelCrypto::newSecret();
    EXPECT_EQ(s.size(), 32u);
    EXPECT_NE(s, VelCrypto::newSecret());
}

// --- key schedule ---------------------------------------------------------

namespace {

// Reads two digits per byte and ignores an odd one at the end: "0a1" gives the single byte 0x0a.
// Text that doesn't start a pair with a number makes stoul throw, so this suits fixed literals
// only.
Bytes fromHex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Sixteen consecutive byte values, the nonce size used here: counting(0x20) runs from 0x20 to
// 0x2f. The cast wraps past 0xff.
Bytes counting(std::uint8_t from) {
    Bytes out(16);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(from + i);
    return out;
}

// The RFC 7748 key pairs as phone (Alice) and host (Bob) of one pairing.
struct FixedPairing {
    crypto::X25519PrivateKey phone =
        crypto::X25519PrivateKey::fromRaw(fromHex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    crypto::X25519PrivateKey host =
        crypto::X25519PrivateKey::fromRaw(fromHex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    Bytes phoneNonce = counting(0x20);  // Na
    Bytes hostNonce = counting(0x10);   // Nb
    // The hellos are built from the keys and nonces above, and members are initialised in
    // declaration order, so they have to stay below them. The nonce in this hello is a separate
    // value, not phoneNonce.
    HandshakeHello phoneHello{HandshakeMode::pair, "a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone",
                              phone.publicKey(), counting(0x00)};
    // The host's nonce field carries a commitment to hostNonce instead of the nonce itself. That
    // ties the host to its nonce before revealing it, so it can't pick another one later to steer
    // the pairing code.
    HandshakeHello hostHello{HandshakeMode::pair, VelCrypto::lanTag("3f2a9c0d5e7b41a8b6c2d9e0f1a2b3c4"),
                             "Test Host", host.publicKey(), VelCrypto::nonceCommitment(hostNonce)};
};

}  // namespace

// Pinned: both ends of every session derive these; any change splits the
// protocol in two.
TEST(VelCryptoKeySchedule, hellosTranscriptKeysAndCodeArePinned) {
    FixedPairing f;
    const auto phoneBytes = f.phoneHello.encode();
    const auto hostBytes = f.hostHello.encode();
    // The transcript covers these exact bytes, so the alphabetical key order and the absence of
    // spaces belong to the protocol as much as the values do.
    EXPECT_EQ(textOf(phoneBytes),
              R"({"ephemeral":"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=","id":"a1b2c3d4e5f60718293a4b5c6d7e8f90",)"
              R"("mode":"pair","name":"Test Phone","nonce":"AAECAwQFBgcICQoLDA0ODw==","v":1})");
    EXPECT_EQ(textOf(hostBytes),
              R"({"ephemeral":"3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=","id":"7f26727889d2c6f4",)"
              R"("mode":"pair","name":"Test Host","nonce":"/C4scwcr+ivaA/+TB0ct6w==","v":1})");
    // These are the same 16 bytes that the host's hello above carries in base64: its first four
    // characters, /C4s, decode to fc 2e 2c.
    EXPECT_EQ(hexString(VelCrypto::nonceCommitment(f.hostNonce)), "fc2e2c73072bfa2bda03ff9307472deb");

    const auto transcript = VelCrypto::transcript(phoneBytes, hostBytes);
    EXPECT_EQ(hexString(transcript), "4033f1a6d00e6df7d0a037fb91dc9ccd3ab2d9b5a9586f2ee0ab2a759a7cd0ae");
    EXPECT_EQ(hexString(VelCrypto::transcript({}, {})),
              "5de786f15f5d4eedac566b7b8cd9a7a169a0e5dddc497e793d4a6ac11fbfca94");

    const auto shared = f.phone.agree(f.host.publicKey());
    // The last argument selects the side: true gives the phone's view, false the host's. Without a
    // stored key this is the pairing case; the call with psk below repeats it with a key, and both
    // results change.
    const auto keys = VelCrypto::sessionKeys(shared, std::nullopt, transcript, true);
    EXPECT_EQ(hexString(keys.send), "13bbdbe8d46dd64898d4d7a4b2f919b0394218a3c552a1394070992338e512ba");
    EXPECT_EQ(hexString(keys.receive), "f4ed68335812583de90b33b3a2067709abd36e691b691126c2a5e1b1bd22184d");
    Bytes psk(32);
    for (std::size_t i = 0; i < psk.size(); ++i) psk[i] = static_cast<std::uint8_t>(0x40 + i);
    const auto keyed = VelCrypto::sessionKeys(shared, psk, transcript, true);
    EXPECT_EQ(hexString(keyed.send), "c1e3b124828b5ead937e8ab56f5d021432f06845b8fa3c11448ea6944869c841");
    EXPECT_EQ(hexString(keyed.receive), "aa167adecd42fe1a13e226f4e667cb6ef58b7e49f53e8545014dddef484d8b4b");

    EXPECT_EQ(VelCrypto::pairingCode(shared, transcript, f.phoneNonce, f.hostNonce), "609706");
}

TEST(VelCryptoKeySchedule, sidesMirrorAndInputsMatter) {
    FixedPairing f;
    const auto shared = f.host.agree(f.phone.publicKey());
    const auto a = bytesOf("phone hello");
    const auto b = bytesOf("host hello");
    const auto transcript = VelCrypto::transcript(a, b);
    // The order of the hellos counts, so both ends must put the phone's first, whichever of them
    // is computing.
    EXPECT_NE(transcript, VelCrypto::transcript(b, a));
    // Moving a byte from one hello to the other changes the transcript: the
    // lengths keep the two apart.
    EXPECT_NE(VelCrypto::transcript(bytesOf("ab"), bytesOf("c")), VelCrypto::transcript(bytesOf("a"), bytesOf("bc")));

    const auto phone = VelCrypto::sessionKeys(shared, std::nullopt, transcript, true);
    const auto host = VelCrypto::sessionKeys(shared, std::nullopt, transcript, false);
    EXPECT_EQ(phone.send, host.receive);
    EXPECT_EQ(phone.receive, host.send);
    EXPECT_NE(phone.send, phone.receive);
    const auto zeros = VelCrypto::sessionKeys(shared, Bytes(32, 0), transcript, true);
    EXPECT_EQ(zeros.send, phone.send);
    EXPECT_NE(VelCrypto::sessionKeys(shared, VelCrypto::newSecret(), transcript, true).send, phone.send);

    const auto code = VelCrypto::pairingCode(shared, transcript, f.phoneNonce, f.hostNonce);
    // Changing either nonce alone changes the code, so both contributions really enter it.
    EXPECT_NE(VelCrypto::pairingCode(shared, transcript, counting(0x21), f.hostNonce), code);
    EXPECT_NE(VelCrypto::pairingCode(shared, transcript, f.phoneNonce, counting(0x11)), code);
}

// The code is text, not a number: a value such as 42 has to appear as 000042 for both screens to
// match. Fresh random input each round makes it very likely that such padding is needed at least
// once.
TEST(VelCryptoKeySchedule, pairingCodesAreAlwaysSixDigits) {
    FixedPairing f;
    const auto shared = f.phone.agree(f.host.publicKey());
    bool sawLeadingZero = false;
    for (int i = 0; i < 300; ++i) {
        // newSecret stands in for a transcript, as both are 32 bytes long.
        const auto code = VelCrypto::pairingCode(shared, VelCrypto::newSecret(), randomBytes(16), randomBytes(16));
        ASSERT_EQ(code.size(), 6u) << code;
        ASSERT_TRUE(std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) << code;
        sawLeadingZero = sawLeadingZero || code[0] == '0';
    }
    EXPECT_TRUE(sawLeadingZero);  // one in ten codes; 300 tries miss with chance 1e-14
}

// --- hello ----------------------------------------------------------------

TEST(HandshakeHello, roundTripsAndKeepsUnknownKeysOut) {
    FixedPairing f;
    EXPECT_EQ(HandshakeHello::decode(f.phoneHello.encode()), f.phoneHello);
    const auto extra = HandshakeHello::decode(bytesOf(
        R"({"v":1,"mode":"session","id":"x","name":"n","ephemeral":"AAAA","nonce":"","extra":[1,2]})"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->mode, HandshakeMode::session);
    // Four base64 characters carry 24 bits, hence three bytes. Decoding accepts a key of the wrong
    // length; the channel refuses it later, as its short key case shows.
    EXPECT_EQ(extra->ephemeral, Bytes(3, 0));
    EXPECT_TRUE(extra->nonce.empty());
    // A version other than 1 still decodes: the channel reports it as a mismatch.
    EXPECT_EQ(HandshakeHello::decode(bytesOf(R"({"v":2,"mode":"pair","id":"","name":"","ephemeral":"","nonce":""})"))->v,
              2);
}

TEST(HandshakeHello, refusesAnythingElse) {
    // After the inputs that aren't objects, each entry breaks an otherwise acceptable hello in one
    // way: a missing field, an unknown mode, a wrong JSON type, malformed base64 or trailing text.
    // The twenty-digit version is a whole number but exceeds the 64-bit range, so it must be
    // refused and not wrapped or rounded.
    const char* bad[] = {
        "",
        "[]",
        "null",
        R"({"v":1,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA"})",
        R"({"v":1,"mode":"Pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":1,"mode":"pairing","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":"1","mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":1.5,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":true,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":1,"mode":"pair","id":7,"name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":1,"mode":"pair","id":"x","name":null,"ephemeral":"AAAA","nonce":""})",
        R"({"v":1,"mode":"pair","id":"x","name":"n","ephemeral":"AAA","nonce":""})",
        R"({"v":1,"mode":"pair","id":"x","name":"n","ephemeral":"AA AA","nonce":""})",
        R"({"v":1,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":[]})",
        R"({"v":99999999999999999999,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""})",
        R"({"v":1,"mode":"pair","id":"x","name":"n","ephemeral":"AAAA","nonce":""} trailing)",
    };
    for (const char* text : bad) EXPECT_FALSE(HandshakeHello::decode(bytesOf(text))) << text;
}
