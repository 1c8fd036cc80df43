#pragma once

#include <filesystem>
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

// An interface backed by an Ethernet or Wi-Fi card, as the kernel
// describes it under `sysfsNet`.
bool isHardwareLANInterface(const std::string& name, const std::filesystem::path& sysfsNet = "/sys/class/net");

// chooseLocalIPv4 over this computer's interfaces (getifaddrs); none when
// the list cannot be read.
std::optional<std::string> localIPv4Address();

// The private IPv4 address this computer would send from to reach `toward`
// (a dotted IPv4 address): the system's route choice for a UDP socket
// connected there, which sends nothing. None when `toward` does not parse,
// there is no route, or the chosen address is not private.
std::optional<std::string> localAddress(std::string_view toward);

}  // namespace vel
