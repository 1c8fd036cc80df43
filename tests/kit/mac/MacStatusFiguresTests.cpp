#include "kit/mac/MacStatus.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(MacStatusFigures, LaptopFromBatteryElseModel) {
    MacStatus status;
    EXPECT_TRUE(status.isLaptop()) << "knowing nothing";
    status.model = "Macmini9,1";
    EXPECT_FALSE(status.isLaptop());
    status.model = "MacBookPro18,3";
    EXPECT_TRUE(status.isLaptop());
    status.model = "macbook";
    EXPECT_FALSE(status.isLaptop()) << "the prefix is case-sensitive";
    status.battery = MacStatus::Battery{50, false, false, std::nullopt};
    EXPECT_TRUE(status.isLaptop());
}

TEST(MacStatusFigures, StorageUsed) {
    struct Case {
        std::optional<std::int64_t> free, total;
        std::optional<double> used;
    };
    for (const auto& c : {Case{25, 100, 0.75}, Case{0, 100, 1.0}, Case{150, 100, 0.0}, Case{10, 0, std::nullopt},
                          Case{std::nullopt, 100, std::nullopt}, Case{10, std::nullopt, std::nullopt}}) {
        MacStatus status;
        status.storageFree = c.free;
        status.storageTotal = c.total;
        EXPECT_EQ(status.storageUsed(), c.used);
    }
}
