#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class DbusBus;
class DisplaySession;

// The hardware state the engine tells the phone about: the lid, the power
// source, which displays are lit, and the network hardware addresses. Each
// answer is the neutral one (false, empty) when it cannot be read, except
// the lit displays, where "none lit" would mean a dark computer: those say
// when they cannot be read. Lives on the engine queue; the lid and the
// power source wait on no service, the displays ask the display server.
class MachineState {
public:
    virtual ~MachineState() = default;
    virtual bool isLidClosed() = 0;
    virtual bool isOnBattery() = 0;
    // The lit displays, without `excluding`; empty when every display is
    // dark, none when the displays cannot be read (no display server, or
    // one that went away).
    virtual std::optional<std::vector<std::uint32_t>> awakeDisplays(std::optional<std::uint32_t> excluding) = 0;
    virtual bool mainDisplayAsleep() = 0;
    virtual std::vector<std::string> macAddresses() = 0;
};

// logind's LidClosed and UPower's OnBattery (read at start, then followed
// through their change signals), the RandR monitors and DPMS state of the
// display server that `displays` follows (`display`, else $DISPLAY), and the
// interface list. The server is asked on a connection made for the
// session's current connection: one made anew when the server comes back,
// none while it cannot be reached.
std::unique_ptr<MachineState> makeLinuxMachineState(std::shared_ptr<DbusBus> system,
                                                    std::shared_ptr<DisplaySession> displays,
                                                    const std::optional<std::string>& display = std::nullopt);

// One interface's entry as the address choice needs it.
struct HardwareAddressEntry {
    std::string name;
    std::string hardwareAddress;  // "aa:bb:…", empty for an entry without one
    bool hasIPv4 = false;
};
// Interfaces with an IPv4 address first, then by name; at most four.
std::vector<std::string> chooseMacAddresses(const std::vector<HardwareAddressEntry>& entries);

}  // namespace vel
