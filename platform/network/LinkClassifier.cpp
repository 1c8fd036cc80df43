/*
 * Finds out what kind of link an address runs over by asking the system. interfaceWithAddress
 * looks up the interface that holds the address, classifyInterface reads that interface's folder
 * in sysfs, and isLocalLinkAddress chains the two for the kit to call. An address that no
 * interface holds gives no answer, while an interface whose type cannot be read is classed as
 * other and so counts as not local.
 */
#include "platform/network/LinkClassifier.hpp"

#include "kit/protocol/transport/LocalLinkClassifier.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <cstring>
#include <fstream>

namespace vel {

namespace {

// A missing file and one that does not start with a number both fail the extraction and give none.
std::optional<long> readNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    long value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// DEVTYPE from the interface's uevent file ("wlan", "wwan", "bridge", ...).
std::string deviceType(const std::filesystem::path& folder) {
    std::ifstream in(folder / "uevent");
    std::string line;
    while (std::getline(in, line)) {
        // 8 is the length of "DEVTYPE=", so "DEVTYPE=wlan" gives "wlan".
        if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
    }
    return {};
}

}  // namespace

LinkKind classifyInterface(const std::string& name, const std::filesystem::path& sysfsNet) {
    // A name that could step out of the folder names no interface.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return LinkKind::other;
    const auto folder = sysfsNet / name;
    // Passing this to exists makes a file system error read as "not there" instead of throwing.
    std::error_code error;
    const auto type = readNumber(folder / "type");
    if (!type) return LinkKind::other;
    const auto devtype = deviceType(folder);
    // Decided before the hardware type, since a modem that reports the Ethernet type would
    // otherwise come out as ethernet.
    if (devtype == "wwan") return LinkKind::mobileBroadband;
    switch (*type) {
    case ARPHRD_LOOPBACK:
        return LinkKind::loopback;
    case ARPHRD_PPP:
        return LinkKind::pointToPoint;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
        return LinkKind::tunnel;
#ifdef ARPHRD_RAWIP
    case ARPHRD_RAWIP:
        return LinkKind::mobileBroadband;
#endif
    case ARPHRD_ETHER:
        // A tap device looks like Ethernet but is a tunnel's end.
        if (std::filesystem::exists(folder / "tun_flags", error)) return LinkKind::tunnel;
        // Wi-Fi interfaces report the Ethernet type too; one of these three signs is enough to
        // tell them apart.
        if (devtype == "wlan" || std::filesystem::exists(folder / "wireless", error) ||
            std::filesystem::exists(folder / "phy80211", error)) {
            return LinkKind::wifi;
        }
        return LinkKind::ethernet;
    default:
        return LinkKind::other;
    }
}

// Compares addresses in binary form, so two spellings of the same IPv6 address match. When several
// interfaces hold the address, the first in the system's list wins.
std::optional<std::string> interfaceWithAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    const bool isV4 = ::inet_pton(AF_INET, address.c_str(), &v4) == 1;
    const bool isV6 = !isV4 && ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    if (!isV4 && !isV6) return std::nullopt;

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (auto* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // The list can hold entries without an address, and the family below is read through that
        // pointer.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
        if (isV4 && entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // The assignment copies the name into a string, so it outlives the list freed below.
            if (in->sin_addr.s_addr == v4.s_addr) found = entry->ifa_name;
        } else if (isV6 && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (std::memcmp(&in->sin6_addr, &v6, sizeof v6) == 0) found = entry->ifa_name;
        }
    }
    ::freeifaddrs(list);
    return found;
}

bool isHardwareLANInterface(const std::string& name, const std::filesystem::path& sysfsNet) {
    const auto kind = classifyInterface(name, sysfsNet);
    // Loopback is a local link but no network card, so isLocalLinkKind would be too wide a test
    // here.
    if (kind != LinkKind::ethernet && kind != LinkKind::wifi) return false;
    // Bridges, veth pairs and other software links have no device behind them.
    std::error_code error;
    return std::filesystem::exists(sysfsNet / name / "device", error);
}

std::optional<bool> isLocalLinkAddress(const std::string& address) {
    auto name = interfaceWithAddress(address);
    if (!name) return std::nullopt;
    return isLocalLinkKind(classifyInterface(*name));
}

void installLinkClassifier() { setLocalLinkClassifier(isLocalLinkAddress); }

}  // namespace vel
