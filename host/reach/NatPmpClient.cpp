/*
 * Asks a router for its external address and a TCP port mapping, building and reading the NAT-PMP
 * packets by hand. natPMP() makes two exchanges, and the mapping request goes out only after the
 * first gave an address. udpExchange() takes care of repeats, deadlines, sender and minimum
 * length, but not of content, so natPMP() checks the opcode and result code itself.
 */
#include "host/reach/NatPmpClient.hpp"

#include "kit/base/UniqueFd.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace vel {

namespace {

constexpr std::uint8_t version = 0;
constexpr std::uint8_t opExternalAddress = 0;
constexpr std::uint8_t opMapTCP = 2;
constexpr std::uint8_t replyBit = 128;
constexpr std::uint8_t resultNetworkFailure = 3;
constexpr std::size_t addressReplyLength = 12;
constexpr std::size_t mappingReplyLength = 16;
constexpr std::size_t receiveBuffer = 64;

// High byte first, whatever the machine's own order: 8080 (0x1F90) goes out as 1F 90.
void putU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putU32(Bytes& out, std::uint32_t value) {
    putU16(out, static_cast<std::uint16_t>(value >> 16));
    putU16(out, static_cast<std::uint16_t>(value));
}

}  // namespace

Bytes NatPmpClient::addressRequest() { return {version, opExternalAddress}; }

// Port 8080 with a lease of 3600 gives the twelve bytes 00 02 00 00 1F 90 1F 90 00 00 0E 10.
Bytes NatPmpClient::mappingRequest(std::uint16_t internalPort, std::uint32_t lease) {
    Bytes request{version, opMapTCP, 0, 0};
    putU16(request, internalPort);
    putU16(request, internalPort);  // the suggested external port
    putU32(request, lease);
    return request;
}

NatPmpResult NatPmpClient::natPMP(const std::string& gateway, std::uint16_t internalPort, std::uint32_t lease) const {
    const auto reply = udpExchange(gateway, options_.port, addressRequest(), addressReplyLength);
    if (!reply) return NatPmpResult::noAddress();
    const auto& a = *reply;
    // Bytes 2 and 3 form the result code, high byte first. Indexes up to 11 are in range because
    // udpExchange() returned at least 12 bytes.
    if (a[1] != (replyBit | opExternalAddress) || a[2] != 0) return NatPmpResult::noAddress();
    if (a[3] != 0) return a[3] == resultNetworkFailure ? NatPmpResult::networkFailure() : NatPmpResult::noAddress();
    const std::string address = std::to_string(a[8]) + "." + std::to_string(a[9]) + "." + std::to_string(a[10]) +
                                "." + std::to_string(a[11]);

    const auto mapping = udpExchange(gateway, options_.port, mappingRequest(internalPort, lease), mappingReplyLength);
    if (mapping && (*mapping)[1] == (replyBit | opMapTCP) && (*mapping)[2] == 0 && (*mapping)[3] == 0) {
        // The external port is the router's choice and may differ from the suggested one: bytes 1F
        // 91 read as 8081.
        const auto port = static_cast<std::uint16_t>(((*mapping)[10] << 8) | (*mapping)[11]);
        return NatPmpResult::mapped(address, port);
    }
    return NatPmpResult::addressOnly(address);
}

std::optional<Bytes> NatPmpClient::udpExchange(const std::string& host, std::uint16_t port, const Bytes& request,
                                               std::size_t minimumLength) const {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &destination.sin_addr) != 1) return std::nullopt;
    // Each exchange has its own socket, which keeps a late address reply from being read as the
    // mapping reply.
    const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return std::nullopt;

    // With the default waits and no answer, sends go out at 0, 250, 750 and 1750 ms, and the
    // exchange gives up at 3750 ms.
    for (const auto wait : options_.waits) {
        if (cancellation_.isCancelled()) return std::nullopt;
        const auto sent = ::sendto(socket.get(), request.data(), request.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        if (sent != static_cast<ssize_t>(request.size())) return std::nullopt;
        const auto deadline = SteadyClock::now() + wait;
        bool resend = false;
        while (!resend) {
            switch (waitReadable(socket.get(), deadline, cancellation_)) {
                case WaitResult::cancelled:
                case WaitResult::failed: return std::nullopt;
                // This `continue` applies to the while loop, which then ends and lets the for loop
                // send again.
                case WaitResult::timedOut: resend = true; continue;
                case WaitResult::ready: break;
            }
            std::uint8_t buffer[receiveBuffer];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const auto received = ::recvfrom(socket.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                             &fromLength);
            if (received < 0) {
                // An ICMP error from an earlier send surfaces here; the wait goes on.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) continue;
                return std::nullopt;
            }
            // The socket is not connected, so datagrams from other senders arrive too; both sides
            // of the comparison are in network byte order.
            if (fromLength < sizeof from || from.sin_family != AF_INET ||
                from.sin_addr.s_addr != destination.sin_addr.s_addr || from.sin_port != destination.sin_port) {
                continue;
            }
            // A short reply gives up the rest of this wait, and after the last wait it ends the
            // exchange without a result.
            if (static_cast<std::size_t>(received) < minimumLength) {
                resend = true;
                continue;
            }
            return Bytes(buffer, buffer + received);
        }
    }
    return std::nullopt;
}

}  // namespace vel
