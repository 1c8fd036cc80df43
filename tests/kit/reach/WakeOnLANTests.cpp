// Waking a sleeping computer: reading hardware addresses, the magic packet,
// and sending it to unicast and broadcast targets inside a network
// namespace of the test's own.

#include "kit/base/SerialQueue.hpp"
#include "kit/reach/WakeOnLAN.hpp"
#include "tests/support/OwnNetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

TEST(WakeOnLAN, ReadsHardwareAddresses) {
    const WakeOnLAN::HardwareAddress expected{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const struct {
        const char* text;
        std::optional<WakeOnLAN::HardwareAddress> address;
    } cases[] = {
        {"00:1A:2b:3c:4D:5e", expected},
        {"00-1a-2b-3c-4d-5e", expected},
        {"00::1a:2b:3c:4d:5e", expected},
        {"0:1:2:3:4:5", WakeOnLAN::HardwareAddress{0, 1, 2, 3, 4, 5}},
        {"00:1a:2b:3c:4d", std::nullopt},
        {"00:1a:2b:3c:4d:5e:6f", std::nullopt},
        {"00:1a:2b:3c:4d:1ff", std::nullopt},
        {"00:1a:2b:3c:4d:zz", std::nullopt},
        {"00:1a:2b:3c:4d:+5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WakeOnLAN::hardwareAddress(c.text), c.address) << c.text;
}

TEST(WakeOnLAN, TheMagicPacketIsSixFFsThenTheAddressSixteenTimes) {
    const auto packet = WakeOnLAN::magicPacket("00:1a:2b:3c:4d:5e");
    ASSERT_TRUE(packet);
    ASSERT_EQ(packet->size(), 102u);
    EXPECT_EQ(Bytes(packet->begin(), packet->begin() + 6), Bytes(6, 0xFF));
    const Bytes address{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    for (std::size_t i = 6; i < 102; i += 6) EXPECT_EQ(Bytes(packet->begin() + i, packet->begin() + i + 6), address);
    EXPECT_EQ(WakeOnLAN::magicPacket("not an address"), std::nullopt);
}

// A UDP socket bound to address:port that counts what reaches it.
struct Receiver {
    int fd = -1;
    Receiver(const char* address, std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ADD_FAILURE() << "bind " << address;
    }
    ~Receiver() { ::close(fd); }
    // The sizes of the datagrams waiting.
    std::vector<std::size_t> datagrams() const {
        std::vector<std::size_t> sizes;
        std::array<char, 512> buffer{};
        for (;;) {
            const auto n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0) return sizes;
            sizes.push_back(static_cast<std::size_t>(n));
        }
    }
};

// Wakes and waits until the wake says it is over; how long that took.
std::chrono::steady_clock::duration wakeAndWait(const std::vector<std::string>& addresses,
                                                const std::vector<std::string>& targets) {
    SerialQueue queue("velmora.wake");
    std::promise<void> over;
    const auto start = std::chrono::steady_clock::now();
    WakeOnLAN::wake(addresses, targets, queue, [&] { over.set_value(); });
    EXPECT_EQ(over.get_future().wait_for(10s), std::future_status::ready);
    return std::chrono::steady_clock::now() - start;
}

TEST(WakeOnLAN, SendsOneDatagramPerReadableAddressToPortsNineAndSeven) {
    VEL_RUN_IN_OWN_NETWORK_NAMESPACE();
    ASSERT_TRUE(inNamespace("ip link set lo up"));
    Receiver nine("127.0.0.2", 9), seven("127.0.0.2", 7);
    wakeAndWait({"00:1a:2b:3c:4d:5e", "no address"}, {"127.0.0.2"});
    EXPECT_EQ(nine.datagrams(), std::vector<std::size_t>{102});
    EXPECT_EQ(seven.datagrams(), std::vector<std::size_t>{102});

    // Nothing to send, or nowhere to send it: over at once, nothing sent.
    EXPECT_LT(wakeAndWait({"no address"}, {"127.0.0.2"}), 500ms);
    EXPECT_LT(wakeAndWait({"00:1a:2b:3c:4d:5e"}, {}), 500ms);
    EXPECT_TRUE(nine.datagrams().empty());

    // A name that never resolves ends the wake within its second.
    EXPECT_LT(wakeAndWait({"00:1a:2b:3c:4d:5e"}, {"sleeping-desk.invalid"}), 1500ms);
}

TEST(WakeOnLAN, ReachesASubnetsBroadcastAddress) {
    VEL_RUN_IN_OWN_NETWORK_NAMESPACE();
    ASSERT_TRUE(inNamespace("ip link set lo up && ip link add wol0 type veth peer name wol1 && "
                            "ip link set wol0 up && ip link set wol1 up && ip addr add 10.77.0.1/24 dev wol0"));
    Receiver nine("0.0.0.0", 9);
    wakeAndWait({"00:1a:2b:3c:4d:5e"}, {"10.77.0.255"});
    EXPECT_EQ(nine.datagrams(), std::vector<std::size_t>{102});
}

}  // namespace
