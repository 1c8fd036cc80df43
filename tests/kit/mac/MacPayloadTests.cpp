#include "kit/base/ByteReader.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"
#include "kit/mac/MacSpaces.hpp"
#include "kit/mac/MacStatus.hpp"
#include "tests/support/JsonPayloadChecks.hpp"

#include <gtest/gtest.h>

using namespace vel;
using vel::testing::expectJsonForm;
using vel::testing::expectStrictKeys;

TEST(MacSpaces, jsonForm) {
    expectJsonForm(MacSpace{.id = 5, .desktop = 1}, R"({"desktop":1,"id":5})");
    constexpr std::string_view fullSpace =
        R"({"appID":"com.example.editor","desktop":2,"id":18446744073709551615,"name":"Editor & Notes","title":"main.cpp"})";
    expectStrictKeys<MacSpace>(fullSpace, {"id"});
    expectJsonForm(MacSpaces{{{.id = 5, .desktop = 1}, {.id = 9, .appID = "com.example.editor"}}, 9},
                   R"({"current":9,"spaces":[{"desktop":1,"id":5},{"appID":"com.example.editor","id":9}]})");
    expectStrictKeys<MacSpaces>(R"({"current":9,"spaces":[{"id":9}]})", {"current", "spaces"});
}

TEST(MacStatus, jsonFormWithTheRequiredKeysOnlyAndWithEverything) {
    expectJsonForm(MacStatus{.hostName = "Desk", .locked = true},
                   R"({"hostName":"Desk","keepAwake":false,"locked":true})");
    constexpr std::string_view full =
        R"({"battery":{"charging":true,"level":80,"minutesLeft":95,"pluggedIn":false},"clipboard":"hi",)"
        R"("cpu":0.25,"displayAsleep":false,"frontApp":{"bundleID":"com.example.a","name":"A"},)"
        R"("hostName":"Desk","icons":{"com.example.a":"iVBO"},"keepAwake":true,"locked":false,)"
        R"("memory":0.5,"model":"MacBookPro18,1","nowPlaying":{"album":"B","appID":"com.example.music",)"
        R"("appName":"Music","artist":"C","artwork":"/9j/","playing":true,"title":"D"},"picture":"/9j/",)"
        R"("spaces":{"current":1,"spaces":[{"desktop":1,"id":1}]},"storageFree":100,"storageTotal":1000})";
    // An object is a valid (empty) icon map, so `icons` is checked on its own.
    auto withoutIcons = Json::parse(full);
    withoutIcons.erase("icons");
    expectStrictKeys<MacStatus>(withoutIcons.dump(), {"hostName", "locked", "keepAwake"});
    auto badIcon = Json::parse(full);
    badIcon["icons"]["com.example.a"] = 5;
    EXPECT_FALSE(VelJSON::tryDecode<MacStatus>(bytesOf(badIcon.dump())));
    const auto status = VelJSON::decode<MacStatus>(bytesOf(full));
    EXPECT_EQ(status.icons->at("com.example.a"), (Bytes{0x89, 0x50, 0x4e}));
    EXPECT_EQ(status.battery->minutesLeft, 95);
    EXPECT_EQ(textOf(VelJSON::encode(status)), full);
    expectStrictKeys<MacStatus::Battery>(R"({"charging":true,"level":80,"minutesLeft":95,"pluggedIn":false})",
                                         {"charging", "level", "pluggedIn"});
    expectStrictKeys<MacStatus::NowPlaying>(
        R"({"album":"B","appID":"x","appName":"","artist":"C","artwork":"/9j/","playing":false,"title":"D"})",
        {"appID", "appName", "title", "playing"});
}

TEST(MacApp, jsonForms) {
    expectJsonForm(MacAppList{{{"com.example.a", "A", "1.0"}, {"com.example.b", "B", ""}}},
                   R"({"apps":[{"id":"com.example.a","name":"A","version":"1.0"},)"
                   R"({"id":"com.example.b","name":"B","version":""}]})");
    expectStrictKeys<MacApp>(R"({"id":"a","name":"b","version":"c"})", {"id", "name", "version"});
    EXPECT_FALSE(VelJSON::tryDecode<MacAppList>(bytesOf("{}")));
}

TEST(MacAppIcon, layoutAndShortInput) {
    const auto payload = MacAppIcon::encode("abc", Bytes(100, 0x42));
    ASSERT_EQ(payload.size(), 105u);
    EXPECT_EQ(payload[0], 0x00);
    EXPECT_EQ(payload[1], 0x03);
    const auto [id, png] = MacAppIcon::decode(payload);
    EXPECT_EQ(id, "abc");
    EXPECT_EQ(png, Bytes(100, 0x42));

    EXPECT_THROW(MacAppIcon::decode(Bytes{0x00}), ByteReader::Failure);
    EXPECT_THROW(MacAppIcon::decode(Bytes{0x00, 0x05, 'a', 'b'}), ByteReader::Failure);
    const auto bare = MacAppIcon::decode(Bytes{0x00, 0x01, 'z'});
    EXPECT_EQ(bare.first, "z");
    EXPECT_TRUE(bare.second.empty());
    EXPECT_EQ(MacAppIcon::decode(Bytes{0x00, 0x02, 0xff, 'q', 0x01}).first, "\xEF\xBF\xBDq");

    const std::string longID(70'000, 'i');
    const auto cut = MacAppIcon::decode(MacAppIcon::encode(longID, Bytes{1, 2}));
    EXPECT_EQ(cut.first.size(), 65'535u);
    EXPECT_EQ(cut.second, (Bytes{1, 2}));
}

TEST(MacKeyboardInfo, jsonForm) {
    expectJsonForm(MacKeyboardInfo::Cap{.code = 12, .base = "a", .shift = "A"},
                   R"({"base":"a","code":12,"shift":"A"})");
    constexpr std::string_view full =
        R"({"caps":[{"base":"a","code":0,"option":"å","optionShift":"Å","shift":"A"}],"id":"com.apple.keylayout.US",)"
        R"("name":"U.S.","shape":"iso","sources":[{"id":"com.apple.keylayout.US","name":"U.S."}]})";
    expectStrictKeys<MacKeyboardInfo>(full, {"caps", "id", "name", "sources"});
    EXPECT_EQ(VelJSON::decode<MacKeyboardInfo>(bytesOf(full)).shape, KeyboardShape::iso);
    EXPECT_FALSE(VelJSON::tryDecode<MacKeyboardInfo>(
        bytesOf(R"({"caps":[],"id":"x","name":"y","shape":"dvorak","sources":[]})")));
    EXPECT_FALSE(VelJSON::tryDecode<MacKeyboardInfo::Cap>(bytesOf(R"({"base":"a","code":70000,"shift":"A"})")));
}
