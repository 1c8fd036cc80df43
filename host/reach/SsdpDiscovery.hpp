#pragma once

#include "host/reach/Cancellation.hpp"
#include "host/reach/HttpClient.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

// A device description's address as an SSDP reply named it, with the
// address the reply came from.
struct SsdpLocation {
    HttpUrl url;
    std::string sender;  // dotted IPv4
};

// Finds Internet Gateway Devices: two searches (device versions 1 and 2)
// sent to the SSDP group, then every reply's "location" read until the wait
// after the last send runs out. Any device on the network can answer, so a
// location counts only when it is plain http at the very address that sent
// the reply. Blocks the caller (the port mapper's queue); a cancellation
// ends the wait at once with what was found.
class SsdpDiscovery {
public:
    struct Options {
        std::string target = "239.255.255.250";  // tests name a loopback responder
        std::uint16_t port = 1900;
        Duration wait = std::chrono::seconds(2);
        std::size_t maxLocations = 16;
    };

    SsdpDiscovery(Options options, const Cancellation& cancellation)
        : options_(std::move(options)), cancellation_(cancellation) {}

    // The search datagram for device version 1 or 2.
    static std::string searchRequest(int deviceVersion);
    // The locations in one reply datagram, as the header lines name them.
    static std::vector<std::string> locationLines(const std::string& datagram);

    // Unique locations in the order of their first reply.
    std::vector<SsdpLocation> discover() const;

private:
    Options options_;
    const Cancellation& cancellation_;
};

}  // namespace vel
