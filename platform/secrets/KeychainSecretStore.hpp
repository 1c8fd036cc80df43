#pragma once

#include "kit/base/Error.hpp"
#include "kit/protocol/pairing/SecretStore.hpp"

#include <string>

namespace vel {

// Why the keychain refused a save: the Secret Service's own error, with its
// domain and code as the service gave them.
class KeychainError : public Error {
public:
    enum class Code { saveFailed };
    KeychainError(Code code, const std::string& description, std::string domain, int status)
        : Error(description), code(code), domain(std::move(domain)), status(status) {}
    Code code;
    std::string domain;
    int status;
};

// One keychain item per key in the default collection of the Secret Service
// (gnome-keyring, KWallet, …), found by the attributes service = `service`
// and account = the key. For a side that keeps its secrets in the keychain;
// the host keeps its own in files.
//
// Every call is a synchronous D-Bus round trip that can wait on the keyring
// daemon (or on the user unlocking it), so it runs on the caller's thread:
// never call it on a queue that others wait on; give it a thread of its own
// and post the result back.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::string service) : service_(std::move(service)) {}

    const std::string& service() const { return service_; }

    // No item reads as missing; an error the Secret Service reports, as
    // unreadable with its message.
    FileRead load(const std::string& key, std::size_t maxSize) override;
    // Adds the item or replaces its value. Throws KeychainError.
    void save(const std::string& key, ByteSpan value) override;
    void remove(const std::string& key) override;

private:
    std::string service_;
};

}  // namespace vel
