/*
 * Tells whether an endpoint's host is the default relay by comparing it in lower case.
 */
#include "kit/protocol/VelProtocol.hpp"

#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <algorithm>
#include <cctype>

namespace vel::VelProtocol {

bool isVelmoraRelay(const RelayEndpoint& endpoint) {
    std::string lower = endpoint.host;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == defaultRelay;
}

}  // namespace vel::VelProtocol
