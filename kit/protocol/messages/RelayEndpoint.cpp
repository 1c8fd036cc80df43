/*
 * Reads a relay's address from text, writes it back as text and converts it to and from JSON.
 * parse trims the text and then decides by brackets and the number of colons where the host ends
 * and the port begins; description writes a form that parse can split again.
 */
#include "kit/protocol/messages/RelayEndpoint.hpp"

#include "kit/base/NumberText.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <algorithm>

namespace vel {

namespace {

// Decimal digits, optionally after "+", at most 65535; "-0" also reads as
// 0. Nothing else is a port.
std::optional<std::uint16_t> parsePort(std::string_view text) { return parseInteger<std::uint16_t>(text); }

}  // namespace

std::optional<RelayEndpoint> RelayEndpoint::parse(std::string_view input) {
    const auto text = trimWhitespaceAndNewlines(input);
    if (text.empty()) return std::nullopt;

    const auto close = text.find(']');
    if (text.front() == '[' && close != std::string_view::npos) {
        const auto host = text.substr(1, close - 1);
        if (host.empty()) return std::nullopt;
        const auto after = text.substr(close + 1);
        std::uint16_t port = VelProtocol::defaultRelayPort;
        if (!after.empty() && after.front() == ':') port = parsePort(after.substr(1)).value_or(port);
        return RelayEndpoint{std::string(host), port};
    }

    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons == 0) return RelayEndpoint{std::string(text), VelProtocol::defaultRelayPort};
    // A bare IPv6 host such as ::1 has several colons, and none can be told from the one before a
    // port, so the whole text is the host.
    if (colons >= 2) return RelayEndpoint{std::string(text), VelProtocol::defaultRelayPort};
    // A single colon needs a host before it and a port after it: relay:7700 gives both, while
    // :7700 gives none.
    const auto colon = text.find(':');
    const auto host = text.substr(0, colon);
    const auto port = parsePort(text.substr(colon + 1));
    if (host.empty() || !port) return std::nullopt;
    return RelayEndpoint{std::string(host), *port};
}

std::string RelayEndpoint::description() const {
    // Without brackets, ::1 with port 7700 would read ::1:7700, which parse takes for a host
    // alone.
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

Json RelayEndpoint::toJSON() const { return JsonObjectWriter().set("host", host).set("port", port).take(); }

RelayEndpoint RelayEndpoint::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {r.required<std::string>("host"), r.required<std::uint16_t>("port")};
}

}  // namespace vel
