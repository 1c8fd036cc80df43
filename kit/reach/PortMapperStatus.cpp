/*
 * Renders a port mapping status as one line of text, using only the fields that belong to its
 * kind.
 */
#include "kit/reach/PortMapperStatus.hpp"

namespace vel {

std::string describe(const PortMapperStatus& status) {
    switch (status.kind) {
        case PortMapperStatus::Kind::mapped:
            return "mapped(" + status.address + ":" + std::to_string(status.port) + " via " + status.method + ")";
        case PortMapperStatus::Kind::blocked:
            return "blocked(" + std::string(PortMapping::name(status.blocker)) + ")";
        case PortMapperStatus::Kind::failed: return "failed(" + status.reason + ")";
        case PortMapperStatus::Kind::off: return "off";
        case PortMapperStatus::Kind::working: return "working";
    }
    // Reached only if `kind` holds a value outside the enum; the switch covers every named one.
    return "off";
}

}  // namespace vel
