#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/FileRead.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vel {

// A small keyed store of opaque byte strings (identities and pairing secrets),
// so that the pairing store does not care where the bytes end up. Keys are
// the caller's own fixed names ("host-identity", "paired-devices", …), used as
// given. Implementations hold no lock and keep no cache: callers serialise.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // What is stored under `key`, as reading a file tells it: missing only
    // when nothing is stored; unreadable (or notRegular) when a value is
    // there but cannot be had, which a caller must not write over; tooLarge,
    // unread, when it holds more than `maxSize` bytes. Never throws.
    virtual FileRead load(const std::string& key, std::size_t maxSize) = 0;
    // Stores or replaces the value. Throws a vel::Error naming what failed
    // (never the value) and then leaves the old value in place.
    virtual void save(const std::string& key, ByteSpan value) = 0;
    // Deletes the value; reports nothing.
    virtual void remove(const std::string& key) = 0;
    // Moves the value under `key`, whatever its size, to `asideKey`, unless
    // a value is stored there already (false then, and nothing changes).
    // Throws a vel::Error when the move fails; the value then stays where
    // it was. Here by a copy; stores that can rename do so.
    virtual bool moveAside(const std::string& key, const std::string& asideKey);

    // Runs `body` while no other process can run a body of its own over the
    // same store, so read-modify-write sequences don't interleave. Stores
    // that only one process can reach run it as it is. Throws when the store
    // cannot be locked, without running `body`.
    virtual void exclusively(const std::function<void()>& body) { body(); }
};

}  // namespace vel
