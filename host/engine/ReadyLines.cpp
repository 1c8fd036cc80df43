/*
 * Builds the text that tells the user how phones can reach this host, and decides when the mDNS
 * state is final enough to report. It keeps no state: each line follows from the facts passed in.
 */
#include "host/engine/ReadyLines.hpp"

#include "kit/base/Log.hpp"

namespace vel {

namespace {

// A colon marks an IPv6 address, which needs brackets so that the port is not read as part of it:
// "a:b" with port 4000 becomes "[a:b]:4000".
std::string withPort(const std::string& address, std::uint16_t port) {
    const auto text = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return text + ":" + std::to_string(port);
}

std::string addressesLine(const std::vector<std::string>& addresses, std::uint16_t port) {
    const auto portText = std::to_string(port);
    if (addresses.empty())
        return "This computer has no network address besides loopback: phones can't reach it until it joins a "
               "network (TCP port " + portText + ").";
    std::string list;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Commas separate all but the last pair, so three addresses read "A, B or C", two read "A
        // or B", and one has no separator.
        if (i > 0) list += i + 1 == addresses.size() ? " or " : ", ";
        list += withPort(addresses[i], port);
    }
    return "Phones on this network connect to " + list + " (TCP port " + portText +
           " must be open to them; a firewall may block it).";
}

}  // namespace

std::string ReadyLines::mdnsLine(const AdvertiserStatus& status, const std::string& hostName) {
    using State = AdvertiserStatus::State;
    switch (status.state) {
        case State::advertising:
            return "mDNS: published as '" + Log::escaped(status.name) +
                   "'; phones on this network find this computer by itself.";
        case State::unavailable:
            return "mDNS: not published (" + status.reason +
                   "); phones need the address above. Avahi publishes it; start it with: sudo systemctl enable --now "
                   "avahi-daemon";
        case State::stopped:
        case State::registering: break;
    }
    // Uses the host's own name, since no published name can be relied on yet.
    return "mDNS: not published yet (Avahi is still registering '" + Log::escaped(hostName) + "').";
}

// Being unavailable counts as settled too, so the ready lines need not sit out the timer when
// publishing has failed.
bool ReadyLines::settled(const AdvertiserStatus& status) {
    return status.state == AdvertiserStatus::State::advertising || status.state == AdvertiserStatus::State::unavailable;
}

std::vector<std::string> ReadyLines::lines(const Facts& facts) {
    // The order matters: the mDNS line may refer to "the address above", so the addresses must
    // come before it.
    return {"Velmora Host '" + Log::escaped(facts.hostName) + "' ready. LAN tag " + facts.lanTag + ", room " + facts.room,
            addressesLine(facts.addresses, facts.port), mdnsLine(facts.mdns, facts.hostName)};
}

}  // namespace vel
