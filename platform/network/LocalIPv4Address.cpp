/*
 * Answers three questions about this computer's own addresses. localIPv4Address collects facts
 * about each interface entry and leaves the choice to chooseLocalIPv4, while localAddresses
 * filters the same system list into the addresses to offer for connecting. localAddress uses no
 * list: it lets the kernel choose a route and reads back the source address. When the list or the
 * socket cannot be had, the result is empty.
 */
#include "platform/network/LocalIPv4Address.hpp"

#include "kit/reach/LocalAddress.hpp"
#include "kit/base/UniqueFd.hpp"
#include "platform/network/LinkClassifier.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vel {

std::optional<std::string> localIPv4Address() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0 || !raw) return std::nullopt;
    // Frees the list on each way out, also when a string or vector below throws. raw remains valid
    // for walking as long as this lives.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);

    std::vector<InterfaceAddress> entries;
    // getifaddrs gives one entry per address, so an interface can appear several times. Entries of
    // other families are passed on too, with ipv4 left unset.
    for (const ifaddrs* item = raw; item; item = item->ifa_next) {
        InterfaceAddress entry;
        entry.interface = item->ifa_name ? item->ifa_name : "";
        entry.isUp = (item->ifa_flags & IFF_UP) != 0;
        entry.isLoopback = (item->ifa_flags & IFF_LOOPBACK) != 0;
        if (item->ifa_addr && item->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
            if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) entry.ipv4 = text;
        }
        // Only candidates are worth a look in sysfs.
        if (entry.ipv4 && entry.isUp && !entry.isLoopback && isPrivateIPv4(*entry.ipv4)) {
            entry.isHardwareLAN = isHardwareLANInterface(entry.interface);
        }
        entries.push_back(std::move(entry));
    }
    return chooseLocalIPv4(entries);
}

std::vector<std::string> localAddresses() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0 || !raw) return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);

    // Two lists keep the interfaces' order within each family while IPv4 goes first as a whole.
    std::vector<std::string> v4, v6;
    for (const ifaddrs* item = raw; item; item = item->ifa_next) {
        if (!item->ifa_addr || !(item->ifa_flags & IFF_UP) || (item->ifa_flags & IFF_LOOPBACK)) continue;
        // Sized for the longest IPv6 text, which leaves room for IPv4 as well.
        char text[INET6_ADDRSTRLEN] = {};
        if (item->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) v4.emplace_back(text);
        } else if (item->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(item->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&address->sin6_addr)) continue;
            if (::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) v6.emplace_back(text);
        }
    }
    v4.insert(v4.end(), v6.begin(), v6.end());
    // An address on two interfaces is one place to connect to.
    std::vector<std::string> unique;
    for (auto& address : v4) {
        // The linear search keeps the first occurrence and the order, which sorting would lose.
        // Moving is fine because v4 is not read again.
        if (std::find(unique.begin(), unique.end(), address) == unique.end()) unique.push_back(std::move(address));
    }
    return unique;
}

std::optional<std::string> localAddress(std::string_view toward) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Connecting a datagram socket sends nothing, so nobody has to listen on this port.
    target.sin_port = htons(1900);
    // inet_pton needs NUL-terminated text, which a string_view does not promise.
    const std::string text(toward);
    if (::inet_pton(AF_INET, text.c_str(), &target.sin_addr) != 1) return std::nullopt;
    const UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe) return std::nullopt;
    // This makes the kernel look up the route and fix the source address; before it, getsockname
    // would have only the unbound address to report. Without a route the call fails here.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return std::nullopt;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
    char buffer[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, buffer, sizeof buffer)) return std::nullopt;
    if (!isPrivateIPv4(buffer)) return std::nullopt;
    return std::string(buffer);
}

}  // namespace vel
