/*
 * Hashes, derives keys, agrees on secrets and encrypts records, each through a short sequence of
 * OpenSSL EVP calls. Most results pass through check(), which throws code library; where the
 * caller's input may be to blame, the code tests by hand and throws invalidKey, agreementFailed or
 * authenticationFailed. Contexts needed for one call sit in unique_ptrs, while Sha256,
 * X25519PrivateKey and ChaChaPoly own raw pointers that their destructors free. ChaChaPoly is
 * keyed once; seal and open then set the nonce, feed the additional data, feed the text and deal
 * with the tag, in that order.
 */
#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <climits>
#include <string>

namespace vel::crypto {

namespace {

// Callers rely on this not returning: the code after a failed null test goes straight on to use
// the pointer.
[[noreturn]] void libraryFailure(const char* what) {
    throw CryptoError(CryptoError::Code::library, std::string("cryptography library failed: ") + what);
}

// EVP calls may report failure as 0 or as a negative number, so only 1 counts as success; a plain
// truth test would let -1 through.
void check(int result, const char* what) {
    if (result != 1) libraryFailure(what);
}

// With these deleters a throw from check() halfway through a sequence still frees what was made
// before it.
struct KdfDeleter {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxDeleter {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// EVP lengths are ints; records are far below this, but a span is not.
constexpr std::size_t maxChunk = 1u << 30;

}  // namespace

// OpenSSL heeds this option only if its exit handler is not yet registered; a call made after the
// library's first use cannot take the handler back.
void keepLibraryUntilExit() { check(OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr), "OPENSSL_init_crypto"); }

// --- SHA-256 ---------------------------------------------------------------

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) libraryFailure("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        // A constructor that throws gets no destructor call, so the context is freed here by hand.
        EVP_MD_CTX_free(ctx_);
        libraryFailure("EVP_DigestInit_ex");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

Sha256& Sha256::update(ByteSpan bytes) {
    // An empty span may carry a null pointer and adds nothing to the hash, so it is skipped.
    if (!bytes.empty()) check(EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()), "EVP_DigestUpdate");
    return *this;
}

// Finalising ends the context, and nothing here starts it again, so one object gives one digest
// and takes no update afterwards.
Digest Sha256::finish() {
    Digest out{};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(ctx_, out.data(), &length), "EVP_DigestFinal_ex");
    if (length != out.size()) libraryFailure("EVP_DigestFinal_ex length");
    return out;
}

Digest sha256(ByteSpan bytes) { return Sha256().update(bytes).finish(); }

void wipe(Bytes& secret) {
    // The overwrite comes first because clear() only sets the size to zero and leaves the old
    // bytes in the buffer.
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// --- HKDF-SHA256 -------------------------------------------------------------

Bytes hkdfSha256(ByteSpan ikm, ByteSpan salt, ByteSpan info, std::size_t length) {
    // HKDF numbers its output blocks with a single byte starting at 1, so 255 blocks of 32 bytes,
    // 8160 in all, is the most it can give.
    if (length == 0 || length > 255 * sha256Size)
        throw CryptoError(CryptoError::Code::invalidKey, "HKDF output length out of range");
    std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    if (!kdf) libraryFailure("EVP_KDF_fetch(HKDF)");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxDeleter> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) libraryFailure("EVP_KDF_CTX_new");

    // OpenSSL refuses zero-length octet parameters; RFC 5869 defines an absent
    // salt as HashLen zeros and an absent info as empty, which is what leaving
    // them out gives.
    char digest[] = "SHA256";
    // The key parameter is passed even when ikm is empty, unlike salt and info. This byte then
    // gives it a non-null address, with length 0.
    static std::uint8_t empty = 0;
    // Room for digest, key, salt, info and the end marker. With neither salt nor info, n is 2 and
    // the marker goes into params[2].
    OSSL_PARAM params[5];
    std::size_t n = 0;
    // A size of 0 tells OpenSSL to measure the string itself.
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, ikm.empty() ? &empty : const_cast<std::uint8_t*>(ikm.data()), ikm.size());
    if (!salt.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                        const_cast<std::uint8_t*>(salt.data()), salt.size());
    if (!info.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                        const_cast<std::uint8_t*>(info.data()), info.size());
    params[n] = OSSL_PARAM_construct_end();

    Bytes out(length);
    // No mode parameter is given, so OpenSSL runs its default, extract followed by expand.
    check(EVP_KDF_derive(ctx.get(), out.data(), out.size(), params), "EVP_KDF_derive(HKDF)");
    return out;
}

// --- X25519 ----------------------------------------------------------------

X25519PrivateKey X25519PrivateKey::generate() {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    if (!ctx) libraryFailure("EVP_PKEY_CTX_new_id(X25519)");
    check(EVP_PKEY_keygen_init(ctx.get()), "EVP_PKEY_keygen_init");
    // Starting from null makes keygen allocate the key; the returned object then owns it.
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_keygen(ctx.get(), &key), "EVP_PKEY_keygen");
    if (!key) libraryFailure("EVP_PKEY_keygen");
    return X25519PrivateKey(key);
}

X25519PrivateKey X25519PrivateKey::fromRaw(ByteSpan privateBytes) {
    if (privateBytes.size() != x25519KeySize)
        throw CryptoError(CryptoError::Code::invalidKey, "an X25519 private key is 32 bytes");
    // OpenSSL works out the public half from the private bytes, so publicKey() and agree() work on
    // this key as on a generated one.
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateBytes.data(), privateBytes.size());
    if (!key) throw CryptoError(CryptoError::Code::invalidKey, "invalid X25519 private key");
    return X25519PrivateKey(key);
}

// The source is left null, which EVP_PKEY_free accepts, so it can still be destroyed or assigned
// to.
X25519PrivateKey::X25519PrivateKey(X25519PrivateKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

X25519PrivateKey& X25519PrivateKey::operator=(X25519PrivateKey&& other) noexcept {
    // Without this test a self-move would free the key and then lose it.
    if (this != &other) {
        EVP_PKEY_free(key_);
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

X25519PrivateKey::~X25519PrivateKey() { EVP_PKEY_free(key_); }

Bytes X25519PrivateKey::publicKey() const {
    Bytes out(x25519KeySize);
    // Goes in as the room available and comes back as the bytes written.
    std::size_t length = out.size();
    check(EVP_PKEY_get_raw_public_key(key_, out.data(), &length), "EVP_PKEY_get_raw_public_key");
    if (length != x25519KeySize) libraryFailure("EVP_PKEY_get_raw_public_key length");
    return out;
}

Bytes X25519PrivateKey::agree(ByteSpan peerPublicKey) const {
    if (peerPublicKey.size() != x25519KeySize)
        throw CryptoError(CryptoError::Code::invalidKey, "an X25519 public key is 32 bytes");
    std::unique_ptr<EVP_PKEY, PkeyDeleter> peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
    if (!peer) throw CryptoError(CryptoError::Code::invalidKey, "invalid X25519 public key");
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(key_, nullptr));
    if (!ctx) libraryFailure("EVP_PKEY_CTX_new");
    check(EVP_PKEY_derive_init(ctx.get()), "EVP_PKEY_derive_init");
    // A refusal here concerns the peer's key, so it is reported as agreementFailed and not as a
    // library failure.
    if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        throw CryptoError(CryptoError::Code::agreementFailed, "X25519 peer key refused");
    Bytes shared(x25519KeySize);
    std::size_t length = shared.size();
    // OpenSSL itself refuses an all-zero result here (a low-order peer key).
    if (EVP_PKEY_derive(ctx.get(), shared.data(), &length) != 1 || length != x25519KeySize)
        throw CryptoError(CryptoError::Code::agreementFailed, "X25519 key agreement failed");
    // Belt and braces should a library version ever let it through.
    if (std::all_of(shared.begin(), shared.end(), [](std::uint8_t b) { return b == 0; }))
        throw CryptoError(CryptoError::Code::agreementFailed, "X25519 key agreement gave an all-zero secret");
    return shared;
}

// --- ChaCha20-Poly1305 -------------------------------------------------------

ChaChaPoly::ChaChaPoly(ByteSpan key) : encrypt_(nullptr), decrypt_(nullptr) {
    if (key.size() != chachaKeySize)
        throw CryptoError(CryptoError::Code::invalidKey, "a ChaCha20-Poly1305 key is 32 bytes");
    // Sealing and opening get a context each, so neither disturbs the other's state. The key is
    // set now and the nonce left null until a record arrives.
    encrypt_ = EVP_CIPHER_CTX_new();
    decrypt_ = EVP_CIPHER_CTX_new();
    if (!encrypt_ || !decrypt_ ||
        EVP_EncryptInit_ex(encrypt_, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(decrypt_, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr) != 1) {
        // Either pointer may be null here, which the free call accepts. The destructor will not
        // run after this throw.
        EVP_CIPHER_CTX_free(encrypt_);
        EVP_CIPHER_CTX_free(decrypt_);
        libraryFailure("ChaCha20-Poly1305 set-up");
    }
}

ChaChaPoly::~ChaChaPoly() {
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
}

namespace {

// Feeds `in` through one EVP update call per chunk; returns the bytes written.
template <typename Update>
std::size_t updateChunks(Update update, std::uint8_t* out, ByteSpan in, const char* what) {
    std::size_t total = 0;
    // Empty input makes no call and returns 0. An input of 2.5 GiB goes in as pieces of 1, 1 and
    // 0.5 GiB, each length fitting an int.
    for (std::size_t at = 0; at < in.size(); at += maxChunk) {
        const auto size = std::min(maxChunk, in.size() - at);
        int written = 0;
        // A null `out` must stay null for every piece, since that is how EVP knows additional data
        // from text.
        check(update(out ? out + total : nullptr, &written, in.data() + at, static_cast<int>(size)), what);
        total += static_cast<std::size_t>(written);
    }
    return total;
}

// EVP is handed only a pointer to the nonce and reads 12 bytes from it, so a shorter span would be
// read past its end.
void checkNonce(ByteSpan nonce) {
    if (nonce.size() != chachaNonceSize)
        throw CryptoError(CryptoError::Code::invalidKey, "a ChaCha20-Poly1305 nonce is 12 bytes");
}

}  // namespace

// The nonce must differ for every message under one key; repeating one exposes the relation
// between the plaintexts and breaks the tag's protection. This method does not track nonces, so
// the caller must.
void ChaChaPoly::seal(ByteSpan nonce, ByteSpan aad, ByteSpan plaintext, std::uint8_t* out) {
    checkNonce(nonce);
    // EVP takes a null output as additional data: never let that happen by accident.
    if (!out) libraryFailure("ChaCha20-Poly1305 without an output buffer");
    // Null cipher and key keep those set in the constructor. The new nonce restarts the context,
    // whatever state the last call left.
    check(EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, nullptr, nonce.data()), "EVP_EncryptInit_ex");
    auto update = [this](std::uint8_t* o, int* written, const std::uint8_t* in, int size) {
        return EVP_EncryptUpdate(encrypt_, o, written, in, size);
    };
    // Additional data has to go in before any text, because the tag is computed over it first.
    updateChunks(update, nullptr, aad, "EVP_EncryptUpdate(aad)");
    std::size_t total = updateChunks(update, out, plaintext, "EVP_EncryptUpdate");
    int written = 0;
    check(EVP_EncryptFinal_ex(encrypt_, out + total, &written), "EVP_EncryptFinal_ex");
    total += static_cast<std::size_t>(written);
    if (total != plaintext.size()) libraryFailure("ChaCha20-Poly1305 output length");
    // The tag exists only once the final call has run. For a 100-byte plaintext, total is 100 and
    // the tag fills out[100] to out[115].
    check(EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_AEAD_GET_TAG, poly1305TagSize, out + total),
          "EVP_CTRL_AEAD_GET_TAG");
}

void ChaChaPoly::open(ByteSpan nonce, ByteSpan aad, ByteSpan ciphertext, ByteSpan tag, std::uint8_t* out) {
    checkNonce(nonce);
    if (tag.size() != poly1305TagSize)
        throw CryptoError(CryptoError::Code::authenticationFailed, "authentication tag has the wrong length");
    // A null `out` is allowed with an empty ciphertext, because updateChunks then makes no call
    // that could mistake it for additional data. seal has no such case, as it writes a tag even
    // for empty text.
    if (!out && !ciphertext.empty()) libraryFailure("ChaCha20-Poly1305 without an output buffer");
    check(EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, nullptr, nonce.data()), "EVP_DecryptInit_ex");
    auto update = [this](std::uint8_t* o, int* written, const std::uint8_t* in, int size) {
        return EVP_DecryptUpdate(decrypt_, o, written, in, size);
    };
    updateChunks(update, nullptr, aad, "EVP_DecryptUpdate(aad)");
    const std::size_t total = updateChunks(update, out, ciphertext, "EVP_DecryptUpdate");
    if (total != ciphertext.size()) libraryFailure("ChaCha20-Poly1305 output length");
    // The expected tag must be in place before the final call, which compares it. The cast only
    // satisfies the call's signature; the tag is copied from, not written.
    check(EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_AEAD_SET_TAG, poly1305TagSize, const_cast<std::uint8_t*>(tag.data())),
          "EVP_CTRL_AEAD_SET_TAG");
    // The tag is checked here and only here. A stream cipher writes nothing
    // more at the end, so the output pointer only has to be valid.
    std::uint8_t none[1];
    int written = 0;
    if (EVP_DecryptFinal_ex(decrypt_, none, &written) != 1)
        throw CryptoError(CryptoError::Code::authenticationFailed, "authentication tag does not verify");
}

}  // namespace vel::crypto
