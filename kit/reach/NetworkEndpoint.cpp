/*
 * Reads host texts into typed endpoints and gives them back as host, port, description and hash.
 * Parsing an address goes through its binary form, so different spellings of one address compare
 * and hash alike. manual() leans on the relay text rules, then swaps the relay's default port for
 * the host's own when the user typed none.
 */
#include "kit/reach/NetworkEndpoint.hpp"

#include "kit/base/Hashing.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace vel {

namespace {

std::optional<std::string> standardIPv4(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    char buffer[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, buffer, sizeof buffer)) return std::nullopt;
    return std::string(buffer);
}

// inet_pton is given the address without its zone, which is put back afterwards: "FE80:0::1%en0"
// becomes "fe80::1%en0".
std::optional<std::string> standardIPv6(const std::string& text) {
    const auto percent = text.find('%');
    const auto bare = text.substr(0, percent);
    in6_addr address{};
    if (::inet_pton(AF_INET6, bare.c_str(), &address) != 1) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &address, buffer, sizeof buffer)) return std::nullopt;
    std::string result(buffer);
    if (percent != std::string::npos) {
        const auto zone = text.substr(percent + 1);
        // A "%" with nothing after it is no address; NetworkHost::parse() then keeps the text as a
        // name.
        if (zone.empty()) return std::nullopt;
        result += "%" + zone;
    }
    return result;
}

// Whether the text names a port of its own; the relay rule gives a text
// without one its default port, and only then does the host's port apply.
bool namesPort(std::string_view text) {
    text = trimWhitespaceAndNewlines(text);
    const auto close = text.find(']');
    if (!text.empty() && text.front() == '[' && close != std::string_view::npos) {
        // In brackets, only a colon right after the "]" starts a port: "[fe80::1]:9000" names one,
        // "[fe80::1]" doesn't.
        return close + 1 < text.size() && text[close + 1] == ':';
    }
    // Exactly one colon means host and port, as in "studio.local:9000"; "fe80::1" has two and is a
    // bare address.
    return std::count(text.begin(), text.end(), ':') == 1;
}

}  // namespace

// Never fails: whatever is neither kind of address becomes a name, kept exactly as given, the
// empty text included.
NetworkHost NetworkHost::parse(std::string_view text) {
    const std::string copy(text);
    if (auto v4 = standardIPv4(copy)) return {Kind::ipv4, std::move(*v4)};
    if (copy.find(':') != std::string::npos) {
        if (auto v6 = standardIPv6(copy)) return {Kind::ipv6, std::move(*v6)};
    }
    return {Kind::name, copy};
}

std::optional<NetworkEndpoint> NetworkEndpoint::manual(std::string_view text) {
    const auto relay = RelayEndpoint::parse(text);
    if (!relay || relay->host.empty()) return std::nullopt;
    // This may be the relay default or a port the user typed. The test below tells them apart, so
    // someone who types the relay's default port explicitly keeps it.
    auto port = relay->port;
    // A bare IPv6 address holds colons but names no port; it is a host
    // address like any other and gets the host's port too.
    if (port == VelProtocol::defaultRelayPort && !namesPort(text)) port = VelProtocol::defaultHostPort;
    // Nothing listens on port 0: a connection there cannot be made.
    if (port == 0) return std::nullopt;
    return hostPort(relay->host, port);
}

const NetworkHost& NetworkEndpoint::host() const {
    // Both alternatives have a `host`. The spelled-out return type matters: without it the lambda
    // would return a copy and the reference would dangle.
    return std::visit([](const auto& endpoint) -> const NetworkHost& { return endpoint.host; }, value);
}

std::uint16_t NetworkEndpoint::port() const {
    return std::visit([](const auto& endpoint) { return endpoint.port; }, value);
}

std::string NetworkEndpoint::description() const {
    if (const auto* service = std::get_if<Service>(&value)) return service->name + "." + service->type;
    const auto& h = host();
    // Brackets keep the address's own colons apart from the one before the port.
    if (h.kind == NetworkHost::Kind::ipv6) return "[" + h.text + "]:" + std::to_string(port());
    return h.text + ":" + std::to_string(port());
}

}  // namespace vel

std::size_t std::hash<vel::NetworkEndpoint>::operator()(const vel::NetworkEndpoint& endpoint) const noexcept {
    const auto& host = endpoint.host();
    if (const auto* service = std::get_if<vel::NetworkEndpoint::Service>(&endpoint.value)) {
        // The host's kind is left out here. Equal endpoints still hash equal, which is all a hash
        // must promise.
        return vel::hashValues(service->name, service->type, service->domain, host.text, endpoint.port());
    }
    return vel::hashValues(static_cast<int>(host.kind), host.text, endpoint.port());
}
