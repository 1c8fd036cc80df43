#pragma once

#include "kit/base/Bytes.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vel {

// A small keyed store of opaque byte strings (identities and pairing secrets),
// so that the pairing store does not care where the bytes end up. Keys are
// the caller's own fixed names ("host-identity", "paired-devices", …), used as
// given. Implementations hold no lock and keep no cache: callers serialise.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored value, or none; any failure reads as none.
    virtual std::optional<Bytes> load(const std::string& key) = 0;
    // Stores or replaces the value. Throws a vel::Error naming what failed
    // (never the value) and then leaves the old value in place.
    virtual void save(const std::string& key, ByteSpan value) = 0;
    // Deletes the value; reports nothing.
    virtual void remove(const std::string& key) = 0;

    // Runs `body` while no other process can run a body of its own over the
    // same store, so read-modify-write sequences don't interleave. Stores
    // that only one process can reach run it as it is. Throws when the store
    // cannot be locked, without running `body`.
    virtual void exclusively(const std::function<void()>& body) { body(); }
};

}  // namespace vel
