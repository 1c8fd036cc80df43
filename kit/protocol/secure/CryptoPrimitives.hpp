#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Thin RAII wrappers over OpenSSL's EVP interface: the only place in the kit
// that talks to libcrypto directly, so every return value is checked once.

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace vel::crypto {

// A failure inside the cryptography library, or an input it refused.
class CryptoError : public Error {
public:
    enum class Code { library, invalidKey, agreementFailed, authenticationFailed };
    CryptoError(Code code, const std::string& description) : Error(description), code(code) {}
    Code code;
};

constexpr std::size_t sha256Size = 32;
constexpr std::size_t x25519KeySize = 32;
constexpr std::size_t chachaKeySize = 32;
constexpr std::size_t chachaNonceSize = 12;
constexpr std::size_t poly1305TagSize = 16;

using Digest = std::array<std::uint8_t, sha256Size>;

// First thing in a program's main, before anything else uses the library:
// the library then stays until the process is gone. By default it tears
// itself down at exit, under any thread still running then; a thread that
// had drawn random bytes and ended after that lost its state for good.
void keepLibraryUntilExit();

// Incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    Sha256& update(ByteSpan bytes);
    Digest finish();

private:
    EVP_MD_CTX* ctx_;
};

Digest sha256(ByteSpan bytes);

// Overwrites secret bytes in a way the compiler cannot drop, then empties.
void wipe(Bytes& secret);

// HKDF (RFC 5869) with SHA-256: extract with `salt`, expand with `info` to
// `length` bytes (at most 255 * 32).
Bytes hkdfSha256(ByteSpan ikm, ByteSpan salt, ByteSpan info, std::size_t length);

// An X25519 private key (RFC 7748).
class X25519PrivateKey {
public:
    // A fresh key from the system's random source.
    static X25519PrivateKey generate();
    // The key with these 32 raw private bytes; CryptoError(invalidKey) for any other length.
    static X25519PrivateKey fromRaw(ByteSpan privateBytes);

    X25519PrivateKey(X25519PrivateKey&&) noexcept;
    X25519PrivateKey& operator=(X25519PrivateKey&&) noexcept;
    ~X25519PrivateKey();

    // The raw 32-byte public key.
    Bytes publicKey() const;
    // The shared secret with a peer's raw public key. A key that is not 32
    // bytes throws invalidKey; a result of all zeros (a low-order peer key)
    // throws agreementFailed.
    Bytes agree(ByteSpan peerPublicKey) const;

private:
    explicit X25519PrivateKey(EVP_PKEY* key) : key_(key) {}
    EVP_PKEY* key_;
};

// ChaCha20-Poly1305 (RFC 8439) with one fixed key. The context is set up once
// and only the nonce changes per record, which keeps small records cheap.
class ChaChaPoly {
public:
    explicit ChaChaPoly(ByteSpan key);  // 32 bytes, else invalidKey
    ~ChaChaPoly();
    ChaChaPoly(const ChaChaPoly&) = delete;
    ChaChaPoly& operator=(const ChaChaPoly&) = delete;

    // Writes the ciphertext (plaintext.size() bytes), then the 16-byte tag,
    // to `out`, which must hold plaintext.size() + 16 bytes and may start
    // exactly at the plaintext (sealing in place). Feed the whole message in
    // one call: OpenSSL runs markedly slower on a message given in pieces.
    void seal(ByteSpan nonce, ByteSpan aad, ByteSpan plaintext, std::uint8_t* out);
    // Verifies `tag` and writes the plaintext (ciphertext.size() bytes) to
    // `out`, which may start exactly at the ciphertext (opening in place). A
    // tag that does not verify throws authenticationFailed; `out` may then
    // hold unauthenticated bytes, which callers discard.
    void open(ByteSpan nonce, ByteSpan aad, ByteSpan ciphertext, ByteSpan tag, std::uint8_t* out);

private:
    EVP_CIPHER_CTX* encrypt_;
    EVP_CIPHER_CTX* decrypt_;
};

}  // namespace vel::crypto
