#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The router-independent decisions of opening a TCP port on the user's
// router: which external ports to ask for and in which order, how to react
// to each kind of refusal, and whether the router's own external address
// leaves the computer unreachable anyway. A router is reached only through
// `Gateway`, so the decisions run without one. Everything here is a pure
// function of its arguments and the gateway's answers; it runs on whatever
// thread calls it and blocks for as long as the gateway does.
namespace PortMapping {

// Why the router's external address keeps this computer unreachable.
enum class Blocker : std::uint8_t {
    secondRouter,   // the router's address is not on the internet: another router or modem is in front
    sharedAddress,  // the provider shares one public address among customers (100.64.0.0/10)
    firewall,       // mapped, but unreachable from outside (found by the engine's probe, never here)
};
// The case's name, as logs and the user interface spell it.
std::string_view name(Blocker blocker);

// The UPnP error codes that matter here; only `conflict` drives a decision.
namespace ErrorCode {
inline constexpr std::int64_t conflict = 718;
inline constexpr std::int64_t samePortRequired = 724;
inline constexpr std::int64_t onlyPermanentLeases = 725;
inline constexpr std::int64_t noPortsLeft = 728;
}  // namespace ErrorCode

// A router's answer to one mapping request.
struct Answer {
    enum class Kind : std::uint8_t { refused, ok, noAnswer };
    Kind kind = Kind::noAnswer;
    std::optional<std::int64_t> code;  // refused: the router's error code, when it gave one

    static Answer refused(std::optional<std::int64_t> code = std::nullopt) { return {Kind::refused, code}; }
    static Answer ok() { return {Kind::ok, std::nullopt}; }
    static Answer noAnswer() { return {Kind::noAnswer, std::nullopt}; }
    friend bool operator==(const Answer&, const Answer&) = default;
};

// How one attempt at a mapping ended.
struct Result {
    enum class Kind : std::uint8_t { mapped, blocked, refused };
    Kind kind = Kind::refused;
    std::string address;        // mapped: the router's external IPv4 address, as a plain dotted quad
    std::uint16_t port = 0;     // mapped: the external port the router forwards
    Blocker blocker = Blocker::secondRouter;  // blocked: why

    static Result mapped(std::string address, std::uint16_t port) { return {Kind::mapped, std::move(address), port, {}}; }
    static Result blocked(Blocker blocker) { return {Kind::blocked, {}, 0, blocker}; }
    static Result refused() { return {}; }
    friend bool operator==(const Result&, const Result&) = default;
};

// One router that can forward an external TCP port to this computer's
// listening port. Each call blocks while the router answers.
class Gateway {
public:
    virtual ~Gateway() = default;
    // The router can reserve any free port near a given one.
    virtual bool supportsAnyPort() const = 0;
    // The router's external IPv4 address as text; none when it gives none.
    virtual std::optional<std::string> externalAddress() = 0;
    // Forward `externalPort` for `lease` seconds (0: without expiry).
    virtual Answer addMapping(std::uint16_t externalPort, std::uint32_t lease) = 0;
    // Forward `externalPort` or any free port the router picks; the port it
    // reserved, or none.
    virtual std::optional<std::uint16_t> addAnyMapping(std::uint16_t externalPort, std::uint32_t lease) = 0;
};

// The external ports to try, in order: `current` (the port a renewal keeps),
// then the internal port and the nine after it, wrapping at 65536, without
// 0 and without repeats.
std::vector<std::uint16_t> externalPorts(std::uint16_t internalPort, std::optional<std::uint16_t> current);

// Makes one mapping through `gateway`: the candidates in order, a mapping
// without expiry where the router refuses a lease, the router's own choice
// of port on a conflict where it offers one. At most two requests per
// candidate, one any-port request and two address requests.
Result map(Gateway& gateway, std::uint16_t internalPort, std::optional<std::uint16_t> current, std::uint32_t lease);

// The four numbers of a dotted IPv4 quad, white space around it trimmed;
// each piece a decimal number from 0 to 255 with an optional sign.
std::optional<std::array<std::uint8_t, 4>> dottedQuad(std::string_view text);
// The quad written plainly ("+8.8.8.8" → "8.8.8.8").
std::string quadText(const std::array<std::uint8_t, 4>& quad);

// What a reported external address says about reachability; none when it
// does not stand in the way. Anything that is not a dotted quad counts as
// an address behind a second router.
std::optional<Blocker> blocker(std::string_view reported);

// The UPnP error code in a SOAP fault (the digits of the first
// "errorCode>…<"); none without one or when it does not fit 64 bits.
std::optional<std::int64_t> errorCode(std::string_view fault);

}  // namespace PortMapping

}  // namespace vel
