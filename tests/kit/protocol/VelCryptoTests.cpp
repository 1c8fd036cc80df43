#include "kit/protocol/VelCrypto.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vel;

namespace {

bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Pinned: every phone and host must derive exactly these names from this
// identifier, so a change here breaks the relay, the cloud record and the LAN.
TEST(VelCryptoIdentifiers, roomIDAndLanTagArePinned) {
    const std::string hostID = "3f2a9c0d5e7b41a8b6c2d9e0f1a2b3c4";
    EXPECT_EQ(VelCrypto::roomID(hostID), "314b7a1112f2529f70bdd03261102bb9");
    EXPECT_EQ(VelCrypto::lanTag(hostID), "7f26727889d2c6f4");
    // The two come from different digests, not one cut two ways.
    EXPECT_NE(VelCrypto::roomID(hostID).substr(0, 16), VelCrypto::lanTag(hostID));
    EXPECT_NE(VelCrypto::roomID("other"), VelCrypto::roomID(hostID));
    EXPECT_EQ(VelCrypto::roomID("").size(), 32u);
    EXPECT_EQ(VelCrypto::lanTag("").size(), 16u);
}

TEST(VelCryptoIdentifiers, newIDAndSecretAreFreshRandomValues) {
    const auto a = VelCrypto::newID();
    const auto b = VelCrypto::newID();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(isLowerHex(a)) << a;
    EXPECT_NE(a, b);
    const auto s = VelCrypto::newSecret();
    EXPECT_EQ(s.size(), 32u);
    EXPECT_NE(s, VelCrypto::newSecret());
}
