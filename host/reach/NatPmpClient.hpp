#pragma once

#include "host/reach/Cancellation.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What one NAT-PMP round with the router gave.
struct NatPmpResult {
    enum class Kind : std::uint8_t {
        addressOnly,     // the router named its external address but made no mapping
        mapped,          // address and a mapping of the listening port
        noAddress,       // no usable answer to the address request
        networkFailure,  // the router has no external address of its own (result code 3)
    };
    Kind kind = Kind::noAddress;
    std::string address;     // addressOnly, mapped
    std::uint16_t port = 0;  // mapped: the external port

    static NatPmpResult addressOnly(std::string address) { return {Kind::addressOnly, std::move(address), 0}; }
    static NatPmpResult mapped(std::string address, std::uint16_t port) { return {Kind::mapped, std::move(address), port}; }
    static NatPmpResult noAddress() { return {}; }
    static NatPmpResult networkFailure() { return {Kind::networkFailure, {}, 0}; }
    friend bool operator==(const NatPmpResult&, const NatPmpResult&) = default;
};

// The client side of NAT-PMP as the port mapper uses it: the router's
// external address, then a TCP mapping of the listening port (a lifetime of
// 0 removes it), each request sent over UDP and sent again after each wait.
// Blocks its caller (the port mapper's queue) while it waits; a cancelled
// `Cancellation` ends the waits at once. Nothing is thrown or logged.
class NatPmpClient {
public:
    struct Options {
        std::uint16_t port = 5351;
        // One send per wait; each wait runs to its own deadline.
        std::vector<Duration> waits{std::chrono::milliseconds(250), std::chrono::milliseconds(500),
                                    std::chrono::seconds(1), std::chrono::seconds(2)};
    };

    NatPmpClient(Options options, const Cancellation& cancellation)
        : options_(std::move(options)), cancellation_(cancellation) {}

    static Bytes addressRequest();
    static Bytes mappingRequest(std::uint16_t internalPort, std::uint32_t lease);

    // Address, then mapping of `internalPort` for `lease` seconds.
    NatPmpResult natPMP(const std::string& gateway, std::uint16_t internalPort, std::uint32_t lease) const;

    // Sends `request` to host:port and waits for a datagram from exactly
    // there of at least `minimumLength` bytes; a shorter one, or a wait that
    // runs out, sends again. Datagrams from anywhere else are ignored and
    // change no deadline. None when no reply came, `host` is not a dotted
    // IPv4 address, or the exchange was cancelled.
    std::optional<Bytes> udpExchange(const std::string& host, std::uint16_t port, const Bytes& request,
                                     std::size_t minimumLength) const;

private:
    Options options_;
    const Cancellation& cancellation_;
};

}  // namespace vel
