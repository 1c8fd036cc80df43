/*
 * Checks what a host announces on the local network, and how the TXT entries that carry its tag
 * are split and looked up again by key.
 */
#include "kit/reach/HostAdvertisement.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(HostAdvertisementTest, ServiceCarriesTypeTagAndVersion) {
    const auto service = HostAdvertisement::service("Studio", "0123456789abcdef");
    EXPECT_EQ(service.name, "Studio");
    EXPECT_EQ(service.type, "_velmora._tcp");
    EXPECT_EQ(service.domain, "");
    // Comparing whole vectors also fixes the order: the tag entry comes before the version.
    const std::vector<TxtRecord::Entry> expected{{"tag", "0123456789abcdef"}, {"v", "1"}};
    EXPECT_EQ(service.txt.entries, expected);
}

TEST(TxtRecordTest, EntriesReadAsKeyAndOptionalValue) {
    EXPECT_EQ(TxtRecord::parseEntry("tag=abc"), (TxtRecord::Entry{"tag", "abc"}));
    EXPECT_EQ(TxtRecord::parseEntry("tag="), (TxtRecord::Entry{"tag", ""}));
    EXPECT_EQ(TxtRecord::parseEntry("a=b=c"), (TxtRecord::Entry{"a", "b=c"}));
    EXPECT_EQ(TxtRecord::parseEntry("flag"), (TxtRecord::Entry{"flag", std::nullopt}));
    // Without a key there is no entry at all, while a key without an equals sign is kept with no
    // value.
    EXPECT_EQ(TxtRecord::parseEntry("=abc"), std::nullopt);
    EXPECT_EQ(TxtRecord::parseEntry(""), std::nullopt);
}

TEST(TxtRecordTest, LookupTakesTheFirstEntryOfAKeyInAnyCase) {
    const TxtRecord record{{{"TAG", "first"}, {"tag", "second"}, {"flag", std::nullopt}, {"empty", ""}}};
    // TAG matches in spite of its case and comes first, so the later tag entry is hidden.
    EXPECT_EQ(record.value("tag"), "first");
    EXPECT_EQ(record.value("flag"), std::nullopt);
    EXPECT_EQ(record.value("empty"), "");
    EXPECT_EQ(record.value("missing"), std::nullopt);
}

}  // namespace
}  // namespace vel
