/*
 * Overwrites two fields of the state it is given and passes the rest through, so a default state
 * works too.
 */
#include "host/shell/AwayPreview.hpp"

namespace vel {

EngineSnapshot awayStoppedPreview(EngineSnapshot state) {
    state.reachAnywhere = true;
    state.portStatus = PortMapperStatus::failed(
        "Your router isn't forwarding Velmora. Turn on UPnP (or NAT-PMP) in its settings; it can switch off after a "
        "router update or restart. Velmora checks again every 2 minutes.");
    return state;
}

}  // namespace vel
