/*
 * Searches for gateways over one UDP socket and turns the replies into checked description
 * addresses. `discover` sends both searches, then reads datagrams until the deadline, a
 * cancellation, a socket error or a full list; `locationLines` splits each one into lines and
 * keeps the location values. Replies to the two searches arrive mixed on the same socket, so
 * duplicates are dropped as they come in.
 */
#include "host/reach/SsdpDiscovery.hpp"

#include "kit/base/UniqueFd.hpp"
#include "kit/base/Unicode.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace vel {

namespace {

constexpr std::size_t receiveBuffer = 4096;
constexpr std::string_view locationPrefix = "location:";

std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only `text` is lowered, so `prefix` must be given in lower case. The cast keeps
        // `tolower` defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string SsdpDiscovery::searchRequest(int deviceVersion) {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 2\r\n"
           "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:" +
           std::to_string(deviceVersion) + "\r\n\r\n";
}

std::vector<std::string> SsdpDiscovery::locationLines(const std::string& datagram) {
    const auto text = decodeUTF8Lossy(datagram);
    std::vector<std::string> locations;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (startsWithIgnoringCase(line, locationPrefix)) {
            locations.emplace_back(trimSpacesAndTabs(line.substr(locationPrefix.size())));
        }
        // Steps over the CR LF. On the last line `end` is the text's size, so `start` passes it
        // and the loop ends: "A\r\n" gives "A" at 0, an empty line at 3, then stops at 5.
        start = end + 2;
    }
    return locations;
}

std::vector<SsdpLocation> SsdpDiscovery::discover() const {
    std::vector<SsdpLocation> found;
    const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return found;
    const unsigned char ttl = 2;
    ::setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(options_.port);
    // `inet_pton` takes dotted IPv4 only, so a host name as target ends the search with nothing
    // found.
    if (::inet_pton(AF_INET, options_.target.c_str(), &target.sin_addr) != 1) return found;
    for (const int deviceVersion : {1, 2}) {
        const auto request = searchRequest(deviceVersion);
        ::sendto(socket.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target);
    }

    // One deadline for the whole search: a chattering device cannot keep
    // the mapper's queue waiting.
    const auto deadline = SteadyClock::now() + options_.wait;
    while (found.size() < options_.maxLocations) {
        if (waitReadable(socket.get(), deadline, cancellation_) != WaitResult::ready) break;
        char buffer[receiveBuffer];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const auto received =
            ::recvfrom(socket.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            // A wake-up without a datagram, or a signal, goes back to waiting for what is left of
            // the same deadline; other errors end the search with what was found.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            break;
        }
        if (fromLength < sizeof from || from.sin_family != AF_INET) continue;
        char sender[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender)) continue;

        for (const auto& line : locationLines(std::string(buffer, static_cast<std::size_t>(received)))) {
            auto url = HttpUrl::parse(line);
            if (!url || url->scheme != "http" || url->host != sender) continue;
            const bool known = std::any_of(found.begin(), found.end(), [&](const auto& l) { return l.url == *url; });
            // The limit is tested here again because one datagram may carry several location
            // lines, while the outer loop tests it only between datagrams.
            if (known || found.size() >= options_.maxLocations) continue;
            found.push_back({std::move(*url), sender});
        }
    }
    return found;
}

}  // namespace vel
