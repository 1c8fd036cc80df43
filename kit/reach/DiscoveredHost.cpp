/*
 * Hashes the fields equality compares, feeding in has_value to separate a missing tag from an
 * empty one.
 */
#include "kit/reach/DiscoveredHost.hpp"

#include "kit/base/Hashing.hpp"

std::size_t std::hash<vel::DiscoveredHost>::operator()(const vel::DiscoveredHost& host) const noexcept {
    return vel::hashValues(host.name, host.lanTag.has_value(), host.lanTag.value_or(""), host.endpoint);
}
