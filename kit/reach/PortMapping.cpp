/*
 * Asks a router for an external port and reports where the host can be reached, or why it can't.
 * map() checks the router's external address, lists candidate ports and lets Mapping try them in
 * order until one is made or the router's answer ends the walk. The address helpers below decide
 * whether an external address is really public, and errorCode() digs the number out of a router's
 * fault text. The router is reached only through the Gateway passed in.
 */
#include "kit/reach/PortMapping.hpp"

#include "kit/base/NumberText.hpp"
#include "kit/base/Unicode.hpp"

#include <algorithm>

namespace vel::PortMapping {

namespace {

// A lease of 0 that meets a conflict still asks the any-port request for an
// expiring mapping: routers that hand out any port reject "forever" there.
constexpr std::uint32_t anyPortLeaseForPermanent = 604800;
// Counted after the internal port itself, which makes ten ports in a row.
constexpr int followingPorts = 9;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The walk over the candidates, with the one any-port request per call.
class Mapping {
public:
    Mapping(Gateway& gateway, std::uint32_t lease) : gateway_(gateway), lease_(lease) {}

    // The external port a mapping was made at, or none once the candidates
    // are used up or the router stopped answering.
    std::optional<std::uint16_t> run(const std::vector<std::uint16_t>& candidates) {
        for (const auto port : candidates) {
            const auto step = tryPort(port);
            if (step.made) return step.made;
            if (step.stop) return std::nullopt;
        }
        return std::nullopt;
    }

private:
    // Three outcomes: `made` holds the port and ends the walk with success, `stop` ends it without
    // one, and a default Step moves on to the next candidate.
    struct Step {
        std::optional<std::uint16_t> made;
        bool stop = false;  // no further candidate is tried
    };

    Step tryPort(std::uint16_t port) {
        const auto answer = gateway_.addMapping(port, lease_);
        switch (answer.kind) {
            case Answer::Kind::ok: return {port, false};
            // A silent router would most likely keep each further candidate waiting too, so the
            // walk ends.
            case Answer::Kind::noAnswer: return {std::nullopt, true};
            case Answer::Kind::refused: break;
        }
        // The request was already for a mapping without expiry, so the retry with lease 0 further
        // down would only repeat it. Only a conflict is worth another attempt.
        if (lease_ == 0) {
            if (answer.code == ErrorCode::conflict) return anyPort(port, anyPortLeaseForPermanent);
            return {std::nullopt, true};
        }
        if (answer.code == ErrorCode::conflict) return anyPort(port, lease_);
        // Some routers take only mappings without expiry.
        const auto permanent = gateway_.addMapping(port, 0);
        if (permanent.kind == Answer::Kind::ok) return {port, false};
        // The router accepts permanent mappings but this port is taken, so the case is handled
        // like a conflict on the first request.
        if (permanent.kind == Answer::Kind::refused && permanent.code == ErrorCode::conflict) {
            return anyPort(port, lease_);
        }
        return {std::nullopt, true};
    }

    // Lets the router choose the port, with `port` as the wish; the port it reserved is what
    // counts. If that isn't possible, the default Step sends the walk on to the next candidate.
    Step anyPort(std::uint16_t port, std::uint32_t lease) {
        if (!gateway_.supportsAnyPort() || anyPortTried_) return {};
        if (const auto reserved = gateway_.addAnyMapping(port, lease)) return {*reserved, false};
        // Set only on failure, because success ends the walk. Later conflicts then skip this
        // request and just try the next port.
        anyPortTried_ = true;
        return {};
    }

    Gateway& gateway_;
    std::uint32_t lease_;
    bool anyPortTried_ = false;
};

}  // namespace

std::string_view name(Blocker blocker) {
    switch (blocker) {
        case Blocker::secondRouter: return "secondRouter";
        case Blocker::sharedAddress: return "sharedAddress";
        case Blocker::firewall: return "firewall";
    }
    return "secondRouter";
}

// The current port goes first, so a renewal tends to keep the address that phones already know.
// With internal port 7701 and current port 7703 the order is 7703, 7701, 7702, 7704 and on to
// 7710, the repeat being dropped.
std::vector<std::uint16_t> externalPorts(std::uint16_t internalPort, std::optional<std::uint16_t> current) {
    std::vector<std::uint16_t> ports;
    const auto add = [&](std::uint16_t port) {
        // Port 0 is never a candidate. It can come from an internal port of 0, or from the cast
        // below when 65535 + 1 wraps.
        if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    };
    if (current) add(*current);
    for (int offset = 0; offset <= followingPorts; ++offset) {
        add(static_cast<std::uint16_t>(internalPort + offset));
    }
    return ports;
}

Result map(Gateway& gateway, std::uint16_t internalPort, std::optional<std::uint16_t> current, std::uint32_t lease) {
    // Asked before mapping, so a router without a public address is reported without being
    // changed. No answer is not yet a failure; the question is put again once a port is made.
    auto address = gateway.externalAddress();
    if (address) {
        if (const auto found = blocker(*address)) return Result::blocked(*found);
    }
    const auto candidates = externalPorts(internalPort, current);
    if (candidates.empty()) return Result::refused();

    const auto made = Mapping(gateway, lease).run(candidates);
    if (!made) return Result::refused();

    if (!address) address = gateway.externalAddress();
    if (!address) return Result::refused();
    if (const auto found = blocker(*address)) return Result::blocked(*found);
    // The dereference holds because blocker() returns a reason for any text that dottedQuad()
    // can't read. Formatting from the numbers also drops whitespace around the router's text.
    return Result::mapped(quadText(*dottedQuad(*address)), *made);
}

std::optional<std::array<std::uint8_t, 4>> dottedQuad(std::string_view text) {
    text = trimWhitespaceAndNewlines(text);
    std::array<std::uint8_t, 4> quad{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the write below, so a fifth piece is refused instead of running past the
        // array.
        if (count == quad.size()) return std::nullopt;
        const auto number = parseInteger<long long>(piece);
        if (!number || *number < 0 || *number > 255) return std::nullopt;
        quad[count++] = static_cast<std::uint8_t>(*number);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != quad.size()) return std::nullopt;
    return quad;
}

std::string quadText(const std::array<std::uint8_t, 4>& quad) {
    return std::to_string(quad[0]) + "." + std::to_string(quad[1]) + "." + std::to_string(quad[2]) + "." +
           std::to_string(quad[3]);
}

// None means the address looks public. A text that isn't an address counts as a second router, so
// it can't pass as public.
std::optional<Blocker> blocker(std::string_view reported) {
    const auto quad = dottedQuad(reported);
    if (!quad) return Blocker::secondRouter;
    const auto [a, b, c, d] = *quad;
    (void)d;
    if (a == 0 || a == 10 || a == 127) return Blocker::secondRouter;
    if (a == 100) return (b >= 64 && b <= 127) ? std::optional(Blocker::sharedAddress) : std::nullopt;
    if (a == 169) return b == 254 ? std::optional(Blocker::secondRouter) : std::nullopt;
    if (a == 172) return (b >= 16 && b <= 31) ? std::optional(Blocker::secondRouter) : std::nullopt;
    if (a == 192 && b == 168) return Blocker::secondRouter;
    if (a == 198 && (b == 18 || b == 19)) return Blocker::secondRouter;
    if (a == 192 && b == 0 && c == 0) return Blocker::secondRouter;
    return std::nullopt;
}

std::optional<std::int64_t> errorCode(std::string_view fault) {
    // Without the opening "<", the tag also matches when a namespace prefix stands before the
    // name.
    static constexpr std::string_view tag = "errorCode>";
    for (auto at = fault.find(tag); at != std::string_view::npos; at = fault.find(tag, at + 1)) {
        auto i = at + tag.size();
        while (i < fault.size() && isAsciiSpace(fault[i])) ++i;
        const auto digitsStart = i;
        while (i < fault.size() && isAsciiDigit(fault[i])) ++i;
        const auto digits = fault.substr(digitsStart, i - digitsStart);
        while (i < fault.size() && isAsciiSpace(fault[i])) ++i;
        // The number must run right up to the next tag. In "<errorCode> 718 </errorCode>" the
        // first match yields 718; a match with no digits, such as a closing tag, is passed over
        // and the search goes on.
        if (digits.empty() || i >= fault.size() || fault[i] != '<') continue;
        return parseInteger<std::int64_t>(digits);
    }
    return std::nullopt;
}

}  // namespace vel::PortMapping
