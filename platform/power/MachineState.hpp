#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class DbusBus;

// The hardware state the engine tells the phone about: the lid, the power
// source, which displays are lit, and the network hardware addresses. Each
// answer is the neutral one (false, none, empty) when it cannot be read.
// Lives on the engine queue; no call waits on a service.
class MachineState {
public:
    virtual ~MachineState() = default;
    virtual bool isLidClosed() = 0;
    virtual bool isOnBattery() = 0;
    // The lit displays, without `excluding`.
    virtual std::vector<std::uint32_t> awakeDisplays(std::optional<std::uint32_t> excluding) = 0;
    virtual bool mainDisplayAsleep() = 0;
    virtual std::vector<std::string> macAddresses() = 0;
};

// logind's LidClosed and UPower's OnBattery (read at start, then followed
// through their change signals), the X server's RandR monitors and DPMS
// state, and the interface list.
std::unique_ptr<MachineState> makeLinuxMachineState(std::shared_ptr<DbusBus> system,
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
