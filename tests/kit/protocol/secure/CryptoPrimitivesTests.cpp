/*
 * Checks hashing, key derivation, key agreement and authenticated encryption against published
 * vectors, then checks the inputs that must be refused with CryptoError. Byte inputs are mostly
 * written as hex text and decoded by a local helper, and results are compared as lower-case hex.
 * The tests share no state, so they can run alone or in any order.
 */
#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vel;
using namespace vel::crypto;

namespace {

// Decodes two digits at a time, so "0b0c" gives 0x0b and 0x0c. Pass an even number of digits: the
// loop stops before a lone last one.
Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

}  // namespace

TEST(Sha256, matchesKnownDigests) {
    EXPECT_EQ(hexString(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Feeding "a" and then "bc" must give the digest of "abc", which shows that update carries its
    // state across calls.
    EXPECT_EQ(hexString(Sha256().update(bytesOf("a")).update(bytesOf("bc")).finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 5869, appendix A, test cases 1 and 3 (the latter with empty salt and info).
TEST(HkdfSha256, matchesRfc5869Vectors) {
    const Bytes ikm(22, 0x0b);
    // 42 bytes need two 32-byte HMAC blocks, the second cut to 10 bytes, so this covers both the
    // chaining of blocks and the truncation.
    EXPECT_EQ(hexString(hkdfSha256(ikm, hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    EXPECT_EQ(hexString(hkdfSha256(ikm, {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    // An absent salt is HashLen zeros.
    EXPECT_EQ(hkdfSha256(ikm, {}, bytesOf("x"), 32), hkdfSha256(ikm, Bytes(32, 0), bytesOf("x"), 32));
    EXPECT_THROW(hkdfSha256(ikm, {}, {}, 0), CryptoError);
    // HKDF numbers its blocks with one byte, so it can produce at most 255 * 32 = 8160 bytes. This
    // asks for 8161.
    EXPECT_THROW(hkdfSha256(ikm, {}, {}, 255 * 32 + 1), CryptoError);
}

// RFC 7748, sections 5.2 (first vector) and 6.1.
TEST(X25519, matchesRfc7748Vectors) {
    // The scalar is given unclamped: X25519 turns its first byte 0xa5 into 0xa0 and its last 0xc4
    // into 0x44. A match therefore also shows that clamping takes place.
    const auto scalar = X25519PrivateKey::fromRaw(hex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"));
    EXPECT_EQ(hexString(scalar.agree(hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");

    const auto alice = X25519PrivateKey::fromRaw(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    const auto bob = X25519PrivateKey::fromRaw(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    EXPECT_EQ(hexString(alice.publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hexString(bob.publicKey()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const auto shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side combines its own private key with the other's public key, and both must reach the
    // same secret.
    EXPECT_EQ(hexString(alice.agree(bob.publicKey())), shared);
    EXPECT_EQ(hexString(bob.agree(alice.publicKey())), shared);
}

TEST(X25519, refusesBadPeerKeys) {
    const auto key = X25519PrivateKey::generate();
    struct Case {
        const char* what;
        Bytes peer;
        // The code tells the two causes apart: a key that is not 32 bytes is invalidKey, while a
        // 32-byte key that yields an all-zero secret is agreementFailed.
        CryptoError::Code code;
    };
    const Case cases[] = {
        {"empty", {}, CryptoError::Code::invalidKey},
        {"31 bytes", Bytes(31, 9), CryptoError::Code::invalidKey},
        {"33 bytes", Bytes(33, 9), CryptoError::Code::invalidKey},
        // Low-order points give an all-zero secret.
        {"zero", Bytes(32, 0), CryptoError::Code::agreementFailed},
        {"one", hex("0100000000000000000000000000000000000000000000000000000000000000"),
         CryptoError::Code::agreementFailed},
        {"order 8", hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"),
         CryptoError::Code::agreementFailed},
    };
    for (const auto& c : cases) {
        try {
            key.agree(c.peer);
            // Reached only if agree returned. An exception of another type is not caught here and
            // fails the whole test.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.code, c.code) << c.what << ": " << e.description();
        }
    }
    // Private keys have the same 32-byte rule as public ones.
    EXPECT_THROW(X25519PrivateKey::fromRaw(Bytes(31, 1)), CryptoError);
    EXPECT_NE(X25519PrivateKey::generate().publicKey(), key.publicKey());
}

// RFC 8439, section 2.8.2.
TEST(ChaChaPoly, matchesRfc8439AeadVector) {
    const auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex("070000004041424344454647");
    const auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    const auto plaintext = bytesOf(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.");
    const std::string ciphertext =
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
        "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116";
    const std::string tag = "1ae10b594f09e26a7e902ecbd0600691";

    ChaChaPoly cipher(key);
    // seal writes the ciphertext followed by the tag, so the output needs 114 + 16 = 130 bytes.
    Bytes sealed(plaintext.size() + poly1305TagSize);
    cipher.seal(nonce, aad, plaintext, sealed.data());
    EXPECT_EQ(hexString(sealed), ciphertext + tag);

    // Sealing in place gives the same record.
    Bytes inPlace = plaintext;
    // Room for the tag is made before the span is taken, since growing the vector may move its
    // storage. The span then covers only the 114 plaintext bytes, which keeps the tag space out of
    // the encryption.
    inPlace.resize(sealed.size());
    cipher.seal(nonce, aad, ByteSpan(inPlace).first(plaintext.size()), inPlace.data());
    EXPECT_EQ(inPlace, sealed);

    const ByteSpan record(sealed);
    Bytes opened(plaintext.size());
    // open takes ciphertext and tag as separate spans, so the record is split at byte 114.
    cipher.open(nonce, aad, record.first(plaintext.size()), record.subspan(plaintext.size()), opened.data());
    EXPECT_EQ(opened, plaintext);

    auto tampered = sealed;
    // The last byte belongs to the tag: 0x91 becomes 0x90, and the unchanged ciphertext must still
    // be refused.
    tampered.back() ^= 1;
    EXPECT_THROW(cipher.open(nonce, aad, ByteSpan(tampered).first(plaintext.size()),
                             ByteSpan(tampered).subspan(plaintext.size()), opened.data()),
                 CryptoError);
    // The associated data is authenticated but not part of the record, so an opener that leaves it
    // out must fail even on an intact record.
    EXPECT_THROW(cipher.open(nonce, {}, record.first(plaintext.size()), record.subspan(plaintext.size()),
                             opened.data()),
                 CryptoError);
    EXPECT_THROW(ChaChaPoly(Bytes(31, 0)), CryptoError);
}
