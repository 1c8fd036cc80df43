#include "kit/protocol/pairing/SecretStore.hpp"

#include "kit/base/Error.hpp"

#include <cstdint>

namespace vel {

bool SecretStore::moveAside(const std::string& key, const std::string& asideKey) {
    // Only a name that holds something is taken: a store that cannot say
    // what it holds must not send its caller on to the next name for ever.
    const auto taken = load(asideKey, SIZE_MAX);
    if (taken.outcome == FileRead::Outcome::unreadable)
        throw Error("Couldn't move \"" + key + "\" aside: " + taken.problem);
    if (taken.outcome != FileRead::Outcome::missing) return false;
    const auto value = load(key, SIZE_MAX);
    if (value.outcome == FileRead::Outcome::missing) return true;  // nothing left to keep
    if (!value.found()) throw Error("Couldn't move \"" + key + "\" aside: " + value.problem);
    save(asideKey, value.bytes);
    remove(key);
    return true;
}

}  // namespace vel
