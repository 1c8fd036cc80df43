/*
 * Builds the service value that the host registers, moving both strings in and leaving the domain
 * empty.
 */
#include "kit/reach/HostAdvertisement.hpp"

#include "kit/protocol/VelProtocol.hpp"

namespace vel::HostAdvertisement {

BonjourService service(std::string name, std::string lanTag) {
    return {std::move(name), std::string(VelProtocol::bonjourType), {}, TxtRecord{{{"tag", std::move(lanTag)}, {"v", "1"}}}};
}

}  // namespace vel::HostAdvertisement
