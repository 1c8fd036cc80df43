#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vel {

// The kind of network interface a connection runs over, as the kernel
// describes it under /sys/class/net.
enum class LinkKind { loopback, ethernet, wifi, pointToPoint, tunnel, mobileBroadband, other };

LinkKind classifyInterface(const std::string& name,
                           const std::filesystem::path& sysfsNet = "/sys/class/net");

// Ethernet, Wi-Fi and loopback are local; everything else may be metered or
// far away.
inline bool isLocalLinkKind(LinkKind kind) {
    return kind == LinkKind::loopback || kind == LinkKind::ethernet || kind == LinkKind::wifi;
}

// The interface that holds `address` (textual IPv4 or IPv6, as a socket's
// local end reports it); none when no interface has it.
std::optional<std::string> interfaceWithAddress(const std::string& address);

// An interface backed by an Ethernet or Wi-Fi card, as the kernel
// describes it under `sysfsNet`.
bool isHardwareLANInterface(const std::string& name, const std::filesystem::path& sysfsNet = "/sys/class/net");

// Whether the interface holding `address` is a local link; none when no
// interface has the address.
std::optional<bool> isLocalLinkAddress(const std::string& address);

// Makes isLocalLinkAddress the kit's classifier of connections' links. The
// host and the phone tool call it once at start.
void installLinkClassifier();

}  // namespace vel
