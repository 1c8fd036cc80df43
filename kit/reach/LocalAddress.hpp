#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Whether the text is an IPv4 address in 10.0.0.0/8, 172.16.0.0/12 or
// 192.168.0.0/16: of the pieces between dots, those that read as decimal
// numbers must be exactly four.
bool isPrivateIPv4(std::string_view text);

// One entry of the system's interface address list.
struct InterfaceAddress {
    std::string interface;
    bool isUp = false;
    bool isLoopback = false;
    std::optional<std::string> ipv4;  // none for entries without an IPv4 address
    // The interface is a network card's Ethernet or Wi-Fi, not a tunnel,
    // bridge or virtual link.
    bool isHardwareLAN = false;
};

// The address other devices on the home network reach this computer at:
// the first private IPv4 address of an up, non-loopback interface, where
// one on Ethernet or Wi-Fi hardware wins over any that came before it (a
// VPN tunnel, a bridge).
std::optional<std::string> chooseLocalIPv4(const std::vector<InterfaceAddress>& entries);

}  // namespace vel
