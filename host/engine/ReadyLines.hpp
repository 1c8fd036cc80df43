#pragma once

#include "platform/discovery/Advertiser.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

// What the host says once phones can reach it: that it is ready, at which
// addresses phones on this network connect (and that the TCP port must be
// open to them), and whether mDNS lets them find it by itself.
struct ReadyLines {
    struct Facts {
        std::string hostName;
        std::string lanTag;
        std::string room;
        // This computer's addresses other than loopback, as the listener
        // takes them ("192.168.1.20", "fd00::5").
        std::vector<std::string> addresses;
        std::uint16_t port = 0;
        AdvertiserStatus mdns;
    };

    // The ready line, the addresses line and the mDNS line, in that order.
    static std::vector<std::string> lines(const Facts& facts);
    // The mDNS line alone, for a publication that came after the others.
    static std::string mdnsLine(const AdvertiserStatus& status, const std::string& hostName);
    // Whether the advertiser has come to an end a person can be told about.
    static bool settled(const AdvertiserStatus& status);
};

}  // namespace vel
