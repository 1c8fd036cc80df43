/*
 * Checks the byte helpers: hex text, random bytes, comparison, and Base64 in both directions.
 * Decoding gives an optional, which is empty for refused text.
 */
#include "kit/base/Base64.hpp"
#include "kit/base/Bytes.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(Bytes, hexStringIsLowercaseAndZeroPadded) {
    EXPECT_EQ(hexString(Bytes{0x00, 0x0A, 0xFF}), "000aff");
    EXPECT_EQ(hexString(Bytes{}), "");
    EXPECT_EQ(hexString(Bytes(16, 0xAB)).size(), 32u);
}

TEST(Bytes, randomBytesHasTheCountAndDiffers) {
    EXPECT_TRUE(randomBytes(0).empty());
    const auto a = randomBytes(32), b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two draws of 32 random bytes are equal by chance once in 2^256, so a match means the
    // generator repeats itself.
    EXPECT_NE(a, b);
}

TEST(Bytes, constantTimeEqualComparesLengthAndContent) {
    EXPECT_TRUE(constantTimeEqual(Bytes{1, 2}, Bytes{1, 2}));
    EXPECT_FALSE(constantTimeEqual(Bytes{1, 2}, Bytes{1, 3}));
    EXPECT_FALSE(constantTimeEqual(Bytes{1, 2}, Bytes{1, 2, 3}));
    EXPECT_TRUE(constantTimeEqual(Bytes{}, Bytes{}));
}

TEST(Base64, roundTripsEveryLengthModuloThree) {
    // Lengths 0 to 7 meet each remainder modulo three, and with it each amount of padding.
    for (std::size_t n = 0; n < 8; ++n) {
        const auto data = randomBytes(static_cast<std::int64_t>(n));
        const auto text = base64Encode(data);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64Decode(text), data);
    }
    EXPECT_EQ(base64Encode(bytesOf("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64Encode(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(bytesOf("f")), "Zg==");
}

TEST(Base64, refusesAnythingButTheStrictPaddedForm) {
    // "Zh==" and "Zm9=" have the right shape, but their last digit sets bits that belong to no
    // byte; "Zg==" leaves them zero.
    for (const char* bad : {"Zg", "Zg=", "Zm8", "Z===", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9",
                            "Zh==", "Zm9=", "Zg=a"}) {
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
    }
    // Empty text is valid and yields empty bytes, not a refusal.
    EXPECT_EQ(base64Decode(""), Bytes{});
}
