#pragma once

#include "host/engine/session/BackEnds.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/HostParts.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

class HostEngine;
class HostEngineLink;

// The one list of the host's parts: which long-lived capabilities the host
// has, how each is wired to the facts it reads and the events it reports,
// and which parts make up a phone's streaming session, in the order they
// start. Adding a capability is an entry here and a folder of its own.
struct PartList {
    // Before anything is made: throws MissingServiceError for a back end
    // that a part cannot do without and that `backEnds` lacks.
    static void requireBackEnds(const BackEnds& backEnds);
    // Once, as the engine is built: every long-lived capability, and the
    // facts each owns.
    static void makeHostParts(HostEngine& engine, HostParts& parts, HostEngineLink& link);
    // For each phone that starts streaming, in the order they start.
    static SessionParts makeSessionParts(HostEngine& engine, const HostParts& parts);
};

}  // namespace vel
