#pragma once

#include "kit/base/AsioQueue.hpp"
#include "kit/base/Bytes.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::WakeOnLAN {

using HardwareAddress = std::array<std::uint8_t, 6>;

// The customary ports, in the order they are sent to.
inline constexpr std::array<std::uint16_t, 2> ports{9, 7};
// However many targets fail to answer, a wake is over after this long.
inline constexpr std::chrono::seconds sendTimeout{1};

// Six pieces separated by ":" or "-" (empty pieces dropped), each a
// hexadecimal number from 0 to 255 in either case, without a sign; none
// for anything else.
std::optional<HardwareAddress> hardwareAddress(std::string_view text);

// Six 0xFF bytes, then the address 16 times: 102 bytes. None when the text
// is not a hardware address.
std::optional<Bytes> magicPacket(std::string_view text);

// Sends the magic packet of every readable address to every target (an
// address or a name, resolved without blocking the queue) on ports 9 and
// 7, with broadcast allowed so a subnet's broadcast address works. Each
// send to one target and port ends once: after its last datagram, on a
// failure, or after one second. `done` runs on the queue when all have
// ended; without a packet or a target nothing is opened and it runs at once.
void wake(const std::vector<std::string>& addresses, const std::vector<std::string>& targets, AsioQueue& queue,
          std::function<void()> done);

}  // namespace vel::WakeOnLAN
