/*
 * Pins the JSON text of ClientInfo and HostInfo in a smallest and a fullest form. The minimal
 * builders set the required fields, and the full builders start from those and add the optional
 * ones. Builders and texts must change together: a new field needs a value in the full builder,
 * its key in alphabetical place in the text and, if required, an entry in the set of required
 * keys. Other tests replace one value in the full text and look at whether it still decodes.
 */
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "tests/support/JsonPayloadChecks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vel;
using vel::testing::expectJsonForm;
using vel::testing::expectStrictKeys;

namespace {

// Sets the required fields alone. The optional ones stay empty, and their keys must then be
// missing from the text.
ClientInfo minimalClient() {
    return {.deviceName = "Ada's Phone",
            .viewportWidth = 390,
            .viewportHeight = 844,
            .path = PathKind::relay,
            .quality = StreamQuality::automatic,
            .audio = true,
            .clipboard = false,
            .appVersion = "1.2"};
}

// The enumerator automatic is written as "auto": the wire text is not the C++ name.
constexpr std::string_view minimalClientText =
    R"({"appVersion":"1.2","audio":true,"clipboard":false,"deviceName":"Ada's Phone","path":"relay",)"
    R"("quality":"auto","viewportHeight":844,"viewportWidth":390})";

// Mixes true and false among the optional flags, so the test shows that a false flag is written
// and not dropped like an absent one.
ClientInfo fullClient() {
    auto info = minimalClient();
    info.displayID = DisplayDescriptor::allDisplays;
    info.lowPower = false;
    info.purpose = SessionPurpose::command;
    info.frameRate = FrameRate::automatic;
    info.maxFPS = 120;
    info.localPointer = true;
    // 1.25 is exact in binary, so its text is short and the round trip loses nothing.
    info.zoom = 1.25;
    info.largerText = false;
    info.command = MacCommand{.action = MacCommand::Action::keepAwake, .on = false};
    info.phoneShape = true;
    return info;
}

// The display id appears as 4294967295, so the field needs the full unsigned 32-bit range.
constexpr std::string_view fullClientText =
    R"({"appVersion":"1.2","audio":true,"clipboard":false,"command":{"action":"keepAwake","on":false},)"
    R"("deviceName":"Ada's Phone","displayID":4294967295,"frameRate":"auto","largerText":false,"localPointer":true,)"
    R"("lowPower":false,"maxFPS":120,"path":"relay","phoneShape":true,"purpose":"command","quality":"auto",)"
    R"("viewportHeight":844,"viewportWidth":390,"zoom":1.25})";

// The keys without which a ClientInfo must not decode; the other keys of the full text count as
// optional. The set has to name the same fields that minimalClient fills in.
const std::set<std::string> clientRequired{"deviceName", "viewportWidth", "viewportHeight", "path",
                                           "quality",    "audio",         "clipboard",      "appVersion"};

HostInfo minimalHost() {
    return {.hostName = "Studio",
            .streamWidth = 1920,
            .streamHeight = 1080,
            .screenRecordingGranted = true,
            .accessibilityGranted = false};
}

// Sets the optional fields on top of the minimal host, including nested objects and lists, so the
// strict check can try each key.
HostInfo fullHost() {
    auto info = minimalHost();
    // The host is held without brackets even for an IPv6 address, because the port is a field of
    // its own.
    info.relay = RelayEndpoint{"fe80::1", 7700};
    info.displays = std::vector<DisplayDescriptor>{{1, "Built-in", 1512, 982, true},
                                                   {DisplayDescriptor::allDisplays, "All Displays", 3432, 1080, false}};
    info.displayID = 1;
    info.publicAddress = "203.0.113.7";
    info.locked = true;
    info.lockScreenShown = false;
    info.macAddresses = std::vector<std::string>{"a0:b1:c2:d3:e4:f5"};
    info.lanAddress = "192.168.1.20";
    info.fps = 60;
    // away holds text, not the enum, so that a word this build does not know can still be carried.
    // awayText gives the word for a status.
    info.away = HostInfo::awayText(AwayStatus::sharedAddress);
    info.largerText = false;
    info.apps = true;
    info.previews = true;
    info.copy = false;
    info.spaces = true;
    info.status = true;
    info.phoneShape = false;
    return info;
}

// Keys are sorted inside nested objects too: each display starts with its height although the
// struct starts with its id.
constexpr std::string_view fullHostText =
    R"({"accessibilityGranted":false,"apps":true,"away":"sharedAddress","copy":false,)"
    R"("displayID":1,"displays":[{"height":982,"id":1,"isMain":true,"name":"Built-in","width":1512},)"
    R"({"height":1080,"id":4294967295,"isMain":false,"name":"All Displays","width":3432}],"fps":60,)"
    R"("hostName":"Studio","lanAddress":"192.168.1.20","largerText":false,"lockScreenShown":false,"locked":true,)"
    R"("macAddresses":["a0:b1:c2:d3:e4:f5"],"phoneShape":false,"previews":true,"publicAddress":"203.0.113.7",)"
    R"("relay":{"host":"fe80::1","port":7700},"screenRecordingGranted":true,"spaces":true,"status":true,)"
    R"("streamHeight":1080,"streamWidth":1920})";

}  // namespace

TEST(ClientInfo, writesAndReadsItsJsonForm) {
    expectJsonForm(minimalClient(), minimalClientText);
    expectJsonForm(fullClient(), fullClientText);
    const auto minimal = VelJSON::decode<ClientInfo>(bytesOf(minimalClientText));
    // A missing key must give an empty optional, not some default purpose or command.
    EXPECT_FALSE(minimal.purpose.has_value());
    EXPECT_FALSE(minimal.command.has_value());
}

TEST(ClientInfo, readsStrictlyKeyByKey) { expectStrictKeys<ClientInfo>(fullClientText, clientRequired); }

TEST(ClientInfo, refusesTextsAndNumbersOutsideItsTypes) {
    // Parses a fresh copy of the full text and replaces or adds one key. The rest is known to
    // decode, so a refusal can come only from the value under test.
    auto with = [](std::string_view key, Json value) {
        Json j = Json::parse(fullClientText);
        j[std::string(key)] = std::move(value);
        return VelJSON::tryDecode<ClientInfo>(bytesOf(j.dump()));
    };
    EXPECT_FALSE(with("purpose", "Stream"));
    EXPECT_FALSE(with("path", "LAN"));
    // This is the enumerator's name; the accepted text is "auto".
    EXPECT_FALSE(with("quality", "automatic"));
    EXPECT_FALSE(with("frameRate", "fps90"));
    EXPECT_FALSE(with("command", Json{{"action", "Lock"}}));
    // One past the largest 32-bit value; wrapping would give display 0.
    EXPECT_FALSE(with("displayID", 4294967296));
    // Wrapped to 32 bits, -1 would become 4294967295, the id for all displays, so a negative
    // number has to be refused outright.
    EXPECT_FALSE(with("displayID", -1));
    EXPECT_FALSE(with("maxFPS", 60.5));
    // Numbers do not stand in for booleans, nor, below, texts for numbers.
    EXPECT_FALSE(with("audio", 1));
    EXPECT_FALSE(with("zoom", "1.5"));
    // A whole number is a valid zoom although the field is a double.
    EXPECT_EQ(with("zoom", 2)->zoom, 2.0);
    // Unknown keys are ignored, so a sender can add fields without breaking this reader.
    EXPECT_EQ(with("unknownKey", Json::array())->deviceName, "Ada's Phone");
    // No bytes at all is not a JSON text, and it gives an empty result instead of an exception.
    EXPECT_FALSE(VelJSON::tryDecode<ClientInfo>(Bytes{}));
}

TEST(ClientInfo, nonFiniteZoomFailsTheEncode) {
    // JSON can write none of these three. The whole payload is given up, rather than sent with a
    // null or without its zoom.
    for (double zoom : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
        auto info = fullClient();
        info.zoom = zoom;
        EXPECT_TRUE(VelJSON::encode(info).empty()) << zoom;
    }
}

TEST(HostInfo, writesAndReadsItsJsonForm) {
    expectJsonForm(minimalHost(),
                   R"({"accessibilityGranted":false,"hostName":"Studio","screenRecordingGranted":true,)"
                   R"("streamHeight":1080,"streamWidth":1920})");
    expectJsonForm(fullHost(), fullHostText);
}

TEST(HostInfo, readsStrictlyKeyByKey) {
    // Only these five keys are required; dropping another one must still give a HostInfo.
    expectStrictKeys<HostInfo>(fullHostText, {"hostName", "streamWidth", "streamHeight", "screenRecordingGranted",
                                              "accessibilityGranted"});
    auto with = [](std::string_view key, Json value) {
        Json j = Json::parse(fullHostText);
        j[std::string(key)] = std::move(value);
        return VelJSON::tryDecode<HostInfo>(bytesOf(j.dump()));
    };
    // One bad element fails the whole list, and the list the whole payload.
    EXPECT_FALSE(with("displays", Json::parse(R"([{"id":1,"name":"A","width":1,"height":1,"isMain":"yes"}])")));
    // The first element is a text and the second a number, so checking only the first would let
    // this through.
    EXPECT_FALSE(with("macAddresses", Json::parse(R"(["a0:b1", 7])")));
    // 65536 is one past the largest port and would wrap to 0 in 16 bits.
    EXPECT_FALSE(with("relay", Json::parse(R"({"host":"r","port":65536})")));
    // An empty list is present and empty, which differs from a missing key.
    EXPECT_TRUE(with("displays", Json::array())->displays->empty());
}

TEST(HostInfo, keepsAnUnknownAwayTextAndGivesNoStatusForIt) {
    // Each row gives the text sent and the status read from it. Only exact words have a status;
    // "RouterOff" and the empty text have none.
    const struct {
        std::optional<std::string> away;
        std::optional<AwayStatus> status;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"firewall", AwayStatus::firewall},
        {"routerOff", AwayStatus::routerOff},
        {"RouterOff", std::nullopt},
        {"portBlocked", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto info = minimalHost();
        info.away = c.away;
        // The trip through JSON shows that the text itself survives, known or not. An empty text
        // must come back as an empty text and not as an absent one.
        const auto decoded = VelJSON::decode<HostInfo>(VelJSON::encode(info));
        EXPECT_EQ(decoded.away, c.away);
        EXPECT_EQ(decoded.awayStatus(), c.status) << c.away.value_or("(absent)");
    }
    // No status gives no text, and the check below shows that the key then stays out of the JSON.
    EXPECT_EQ(HostInfo::awayText(std::nullopt), std::nullopt);
    EXPECT_EQ(HostInfo::awayText(AwayStatus::secondRouter), "secondRouter");
    auto info = minimalHost();
    info.away = HostInfo::awayText(std::nullopt);
    // Searching the whole text works because no other key or value of the minimal host contains
    // these letters.
    EXPECT_EQ(textOf(VelJSON::encode(info)).find("away"), std::string_view::npos);
}
