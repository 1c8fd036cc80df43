/*
 * Judges whether the machine has a usable network at the moment of the call. networkPathSatisfied
 * first looks for an interface with an address, and only then reads both route files and hands
 * their text to hasDefaultRoute, which has a parser for each address family. A default route in
 * either family is enough. Lines that do not parse are skipped.
 */
#include "platform/network/NetworkPathState.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vel {

namespace {

// A file that cannot be opened gives empty text, which the parsers treat as a table without
// routes.
std::string readText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask …, hexadecimal.
bool ipv4Default(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        // The unused columns are read only to reach the mask; a line with fewer than eight is
        // skipped.
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        unsigned long flagBits = 0;
        try {
            // stoul throws when the text has no hexadecimal digits or the number is too large.
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // No gateway flag is asked for, so a default route straight through an interface counts
        // here, unlike in defaultGatewayIn.
        if (iface != "lo" && destination == "00000000" && mask == "00000000" && (flagBits & RTF_UP)) return true;
    }
    return false;
}

// Destination PrefixLength Source SourceLength NextHop Metric RefCnt Use Flags Device.
bool ipv6Default(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    // This table has no heading, so the first line is already a route.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string destination, length, source, sourceLength, nextHop, metric, refCount, use, flags, device;
        if (!(fields >> destination >> length >> source >> sourceLength >> nextHop >> metric >> refCount >> use >>
              flags >> device))
            continue;
        unsigned long flagBits = 0;
        try {
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // The kernel's own unreachable default lives on loopback and is
        // marked as a reject route.
        if (device != "lo" && destination == std::string(32, '0') && length == "00" && (flagBits & RTF_UP) &&
            !(flagBits & RTF_REJECT))
            return true;
    }
    return false;
}

}  // namespace

bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    return ipv4Default(ipv4Routes) || ipv6Default(ipv6Routes);
}

bool networkPathSatisfied() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool addressed = false;
    for (auto* entry = list; entry && !addressed; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) continue;
        const auto family = entry->ifa_addr->sa_family;
        // Entries of other families do not count, so an interface that is up without an IP address
        // is not enough. The address and the default route may belong to different interfaces, as
        // the two tests are independent.
        addressed = family == AF_INET || family == AF_INET6;
    }
    ::freeifaddrs(list);
    return addressed && hasDefaultRoute(readText("/proc/net/route"), readText("/proc/net/ipv6_route"));
}

}  // namespace vel
