#include "Texts.hpp"

#include "kit/base/Log.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"


namespace vel::tool {

namespace {

std::string pathText(PathKind path) {
    switch (path) {
        case PathKind::lan: return "on the local network";
        case PathKind::internet: return "over the internet";
        case PathKind::relay: return "through the relay";
    }
    return {};
}

// The host closed the connection without a word: at the handshake it
// refuses a phone it does not know (or a pairing from outside its
// network), later it has ended the session.
bool closedByHost(const ClientState& state) {
    return state.text() == VelClient::describe(FramedConnection::Failure::closedByPeer());
}

// Text from the host or the network, safe for one line.
std::string said(const std::string& text) { return Log::escaped(text); }

}  // namespace

std::optional<std::string> Texts::progressLine(const ClientState& state) {
    switch (state.kind()) {
        case ClientState::Case::connecting: return "connecting " + pathText(state.path()) + "…";
        case ClientState::Case::connected: return "connected " + pathText(state.path());
        case ClientState::Case::awaitingApproval:
            return "pairing code " + Log::escaped(state.text()) +
                   " - check that the host shows the same code, then answer there";
        case ClientState::Case::failed:
        case ClientState::Case::closed:
        case ClientState::Case::idle: break;
    }
    return std::nullopt;
}

std::optional<Texts::Ending> Texts::ending(const ClientState& state, const Progress& progress,
                                          const std::string& store) {
    const auto pairAgain = "pair again with: velclient --store " + Log::escaped(store) + " pair HOST";
    switch (state.kind()) {
        case ClientState::Case::idle:
            if (progress.pairing) return Ending{"stopped pairing", 0};
            return Ending{progress.connected ? "left the session" : "stopped connecting", 0};
        case ClientState::Case::closed:
            if (progress.pairing) {
                if (state.text() == "paired") {
                    // The host has paired, but a phone that kept nothing is
                    // not paired: it has nothing to connect with.
                    if (progress.notKept) return Ending{"couldn't keep the pairing: " + said(*progress.notKept), 1};
                    return Ending{
                        "paired; connect with: velclient --store " + Log::escaped(store) + " connect --lan HOST", 0};
                }
                return Ending{"the host ended the pairing: " + said(state.text()), 1};
            }
            return Ending{"the host ended the session: " + said(state.text()), 0};
        case ClientState::Case::failed:
            // The client tells no pairing's reach: a code shown or a host
            // that hung up on the pairing was reached all the same.
            if (!progress.reached && !progress.awaiting && !(progress.pairing && closedByHost(state)))
                return Ending{"couldn't reach the host: " + said(state.text()), 1};
            if (progress.pairing) {
                if (progress.awaiting) return Ending{"not paired: " + said(state.text()), 1};
                if (closedByHost(state))
                    return Ending{"the host refused to pair: it pairs only with phones on its own network", 1};
                return Ending{"the handshake with the host failed: " + said(state.text()), 1};
            }
            if (!progress.connected) {
                if (closedByHost(state))
                    return Ending{"the host refused this phone: they are not paired (any more); " + pairAgain, 1};
                return Ending{"the handshake with the host failed: " + said(state.text()), 1};
            }
            if (closedByHost(state)) return Ending{"the host ended the session", 0};
            return Ending{"lost the session: " + said(state.text()), 1};
        case ClientState::Case::connecting:
        case ClientState::Case::awaitingApproval:
        case ClientState::Case::connected: break;
    }
    return std::nullopt;
}

std::string Texts::noSound(int seconds) {
    return "no sound from the host in " + std::to_string(seconds) +
           " s: it sends sound only while it can record it (a sound server runs there) and \"Share sound\" is on; "
           "its log says which";
}

}  // namespace vel::tool
