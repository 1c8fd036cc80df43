/*
 * Checks the pairing records by themselves, with no store behind them: how a PairedHost turns its
 * optional fields into one away state, how the records go to JSON and back, and how they print,
 * compare and hash. Many tests start from sampleHost, whose optional fields are unset, and change
 * just what they look at. Decoding goes through tryDecode, which gives an empty optional for text
 * that does not fit the record. The tests share nothing but a constant date, so they can run in
 * any order.
 */
#include "kit/protocol/pairing/ClientIdentity.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairedHost.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

using namespace vel;
using AwayRoute = PairedHost::AwayRoute;
using AwayState = PairedHost::AwayState;

namespace vel {
// GoogleTest finds this through the namespace of the type it prints, so it has to stand in vel.
// Without it a failed comparison of two states would fall back to the library's generic output.
void PrintTo(const PairedHost::AwayState& state, std::ostream* out) {
    // Indexed by the numeric value of kind(), so the names must keep the order of the enumerators,
    // and a new kind needs its name at the same position.
    static constexpr const char* names[] = {"stopped", "ready", "anywhere", "directAddress", "notSetUp", "homeOnly"};
    *out << names[static_cast<int>(state.kind())];
    // Only a stopped state carries a status; stopped(AwayStatus::secondRouter) prints as
    // "stopped(secondRouter)".
    if (state.stoppedStatus()) *out << "(" << rawValue(*state.stoppedStatus()) << ")";
}
}  // namespace vel

namespace {

// Dereferenced unchecked while the program starts, so the text must be one that parseDate accepts.
const Date may1 = *parseDate("2024-05-01T09:30:00Z");

// Sets only the four required fields. The 0xfb bytes give a base64 text with both "+" and "/" in
// it, the two characters most easily changed on the way through JSON.
PairedHost sampleHost() {
    return PairedHost("0123456789abcdef0123456789abcdef", "Studio", Bytes(32, 0xfb), std::nullopt, std::nullopt,
                      std::nullopt, may1);
}

// An empty result stands for any refusal, so callers cannot tell a missing field from a mistyped
// one.
std::optional<PairedHost> decodeHost(const std::string& text) { return VelJSON::tryDecode<PairedHost>(bytesOf(text)); }
std::optional<PairedDevice> decodeDevice(const std::string& text) {
    return VelJSON::tryDecode<PairedDevice>(bytesOf(text));
}

}  // namespace

// The route decides which other fields count. The router route wants a public address, the own
// route wants a manual address or a relay other than the default, and anywhere and homeOnly want
// nothing.
TEST(PairedHost, awayStateFollowsTheRouteAndWhatItNeeds) {
    // A nullopt leaves the field unset, which is not the same as an empty text: under the own
    // route a manualAddress of "" still gives directAddress.
    struct Case {
        std::optional<AwayRoute> route;
        std::optional<std::string> away;
        std::optional<std::string> publicAddress;
        std::optional<std::string> manualAddress;
        std::optional<RelayEndpoint> relay;
        AwayState expected;
    };
    // Differs from the default relay only in the case of its letters. The table expects notSetUp
    // for it, so host names must compare without regard to case, or the default would pass for a
    // relay of the user's own.
    const RelayEndpoint defaultRelayInCapitals{"RELAY.VELMORA.INVALID", 9999};
    const RelayEndpoint ownRelay{"relay.example.org", 7700};
    // Under the router route a stopping status is looked at before the address: "routerOff"
    // without a public address is stopped, while "ready" without one is notSetUp. With an address,
    // "checking", "off", no status and the miswritten "Firewall" all give ready. A "firewall"
    // status does not stop the own route.
    const Case cases[] = {
        // No route chosen reads as the default relay, whatever else is known.
        {std::nullopt, "firewall", "203.0.113.5", "10.0.0.2", ownRelay, AwayState::anywhere()},
        {AwayRoute::anywhere, "routerOff", std::nullopt, std::nullopt, std::nullopt, AwayState::anywhere()},
        {AwayRoute::router, "firewall", "203.0.113.5", std::nullopt, std::nullopt,
         AwayState::stopped(AwayStatus::firewall)},
        {AwayRoute::router, "routerOff", std::nullopt, std::nullopt, std::nullopt,
         AwayState::stopped(AwayStatus::routerOff)},
        {AwayRoute::router, "secondRouter", "203.0.113.5", std::nullopt, std::nullopt,
         AwayState::stopped(AwayStatus::secondRouter)},
        {AwayRoute::router, "sharedAddress", "203.0.113.5", std::nullopt, std::nullopt,
         AwayState::stopped(AwayStatus::sharedAddress)},
        {AwayRoute::router, "ready", "203.0.113.5", std::nullopt, std::nullopt, AwayState::ready()},
        {AwayRoute::router, "checking", "203.0.113.5", std::nullopt, std::nullopt, AwayState::ready()},
        {AwayRoute::router, "off", "203.0.113.5", std::nullopt, std::nullopt, AwayState::ready()},
        {AwayRoute::router, "Firewall", "203.0.113.5", std::nullopt, std::nullopt, AwayState::ready()},
        {AwayRoute::router, std::nullopt, "203.0.113.5", std::nullopt, std::nullopt, AwayState::ready()},
        {AwayRoute::router, "ready", std::nullopt, "10.0.0.2", ownRelay, AwayState::notSetUp()},
        {AwayRoute::own, std::nullopt, std::nullopt, std::nullopt, defaultRelayInCapitals, AwayState::notSetUp()},
        {AwayRoute::own, std::nullopt, "203.0.113.5", std::nullopt, std::nullopt, AwayState::notSetUp()},
        {AwayRoute::own, std::nullopt, std::nullopt, "", std::nullopt, AwayState::directAddress()},
        {AwayRoute::own, "firewall", std::nullopt, std::nullopt, ownRelay, AwayState::directAddress()},
        {AwayRoute::homeOnly, "ready", "203.0.113.5", "10.0.0.2", ownRelay, AwayState::homeOnly()},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so no field set for one case reaches the next.
        auto host = sampleHost();
        host.awayRoute = c.route;
        host.away = c.away;
        host.publicAddress = c.publicAddress;
        host.manualAddress = c.manualAddress;
        host.relay = c.relay;
        // Addresses on the home network play no part.
        host.lanAddress = "192.168.1.20";
        host.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff"};
        // The rows have no names, so the message gives the route and status to find a failing one
        // by, and PrintTo above spells out both states.
        EXPECT_EQ(host.awayState(), c.expected)
            << "route " << (c.route ? rawValue(*c.route) : "none") << ", away " << c.away.value_or("none");
    }

    // hasOwnRelay has to agree with the own route in the table: the default relay counts as none,
    // even when it is stored explicitly.
    auto host = sampleHost();
    host.relay = defaultRelayInCapitals;
    EXPECT_FALSE(host.hasOwnRelay());
    host.relay = ownRelay;
    EXPECT_TRUE(host.hasOwnRelay());
    // route() fills in the default on reading, while awayRoute stays empty and so stays out of the
    // JSON.
    EXPECT_EQ(sampleHost().route(), AwayRoute::anywhere);
}

// The field away holds plain text and awayStatus() interprets it on each call, so setting either
// one is seen through the other.
TEST(PairedHost, awayStatusReadsAndWritesTheRawText) {
    auto host = sampleHost();
    EXPECT_EQ(host.awayStatus(), std::nullopt);
    host.setAwayStatus(AwayStatus::secondRouter);
    EXPECT_EQ(host.away, "secondRouter");
    EXPECT_EQ(host.awayStatus(), AwayStatus::secondRouter);
    EXPECT_EQ(host.toJSON().at("away"), "secondRouter");
    // An unknown word reads as no status but is not erased, so a record carrying it can be saved
    // again without losing it.
    host.away = "somethingNew";
    EXPECT_EQ(host.awayStatus(), std::nullopt);
    host.setAwayStatus(std::nullopt);
    EXPECT_EQ(host.away, std::nullopt);
    EXPECT_FALSE(host.toJSON().contains("away"));
}

TEST(PairedHost, routeRawTextsAreTheCaseNames) {
    const auto cases = allCases<AwayRoute>();
    // Compares the order as well as the members, so adding, dropping or moving a route fails here.
    EXPECT_EQ(std::vector<AwayRoute>(cases.begin(), cases.end()),
              (std::vector<AwayRoute>{AwayRoute::router, AwayRoute::anywhere, AwayRoute::own, AwayRoute::homeOnly}));
    EXPECT_EQ(fromRawValue<AwayRoute>("homeOnly"), AwayRoute::homeOnly);
    EXPECT_EQ(fromRawValue<AwayRoute>("HomeOnly"), std::nullopt);
}

TEST(PairedHost, jsonRoundTripsEveryFieldAndLeavesAbsentOnesOut) {
    auto host = sampleHost();
    // The exact text pins down two rules: keys come in alphabetical order, and unset fields are
    // left out, not written as null.
    EXPECT_EQ(std::string(textOf(VelJSON::encode(host))),
              R"({"hostID":"0123456789abcdef0123456789abcdef","hostName":"Studio","pairedAt":"2024-05-01T09:30:00Z",)"
              R"("secret":")" + base64Encode(host.secret) + R"("})");
    EXPECT_EQ(VelJSON::tryDecode<PairedHost>(VelJSON::encode(host)), host);

    // Fills the optional fields too, since one that is forgotten in writing or reading shows up
    // only when it holds a value.
    host.relay = RelayEndpoint{"relay.example.org", 7001};
    host.manualAddress = "mac.example.org:7701";
    host.publicAddress = "203.0.113.5:40000";
    host.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66"};
    host.lanAddress = "192.168.1.20";
    host.away = "ready";
    host.awayRoute = AwayRoute::homeOnly;
    const auto json = host.toJSON();
    EXPECT_EQ(json.at("awayRoute"), "homeOnly");
    EXPECT_EQ(json.at("relay"), (Json{{"host", "relay.example.org"}, {"port", 7001}}));
    EXPECT_EQ(VelJSON::tryDecode<PairedHost>(VelJSON::encode(host)), host);
}

// A record decodes whole or not at all. A mistyped optional field refuses it just as a missing
// required one does, whereas unknown keys are passed over.
TEST(PairingRecords, decodingIsStrictPerRecord) {
    // Has no braces, so that each case can append its extra key after a comma.
    const std::string base =
        R"("hostID":"h","hostName":"n","secret":"AAEC","pairedAt":"2024-05-01T09:30:00Z")";
    struct Case {
        std::string extra;
        bool decodes;
    };
    // awayRoute must be one of the known texts, letter for letter, but away takes any text because
    // it is kept raw. A null in an optional field counts as absent.
    const Case hostCases[] = {
        {"", true},
        {R"(,"awayRoute":"router")", true},
        {R"(,"awayRoute":"Router")", false},
        {R"(,"awayRoute":"tunnel")", false},
        {R"(,"awayRoute":1)", false},
        {R"(,"awayRoute":null)", true},
        {R"(,"away":"whatever")", true},
        {R"(,"macAddresses":["a","b"])", true},
        {R"(,"macAddresses":"a")", false},
        {R"(,"macAddresses":["a",1])", false},
        {R"(,"relay":{"host":"r","port":7700})", true},
        {R"(,"relay":{"host":"r"})", false},
        {R"(,"relay":"r:7700")", false},
        {R"(,"lanAddress":5)", false},
        {R"(,"unknown":{"deep":[1,2,3]})", true},
    };
    for (const auto& c : hostCases)
        EXPECT_EQ(decodeHost("{" + base + c.extra + "}").has_value(), c.decodes) << c.extra;

    const auto host = decodeHost(R"({"awayRoute":null,"relay":null,)" + base + "}");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->awayRoute, std::nullopt);
    EXPECT_EQ(host->relay, std::nullopt);
    // "AAEC" stands for the six-bit values 0, 0, 4 and 2, which join to the bytes 0, 1 and 2.
    EXPECT_EQ(host->secret, (Bytes{0, 1, 2}));

    // Required fields: missing, null, mistyped or malformed.
    for (const auto* bad : {R"({"hostName":"n","secret":"AAEC","pairedAt":"2024-05-01T09:30:00Z"})",
                            R"({"hostID":"h","hostName":"n","pairedAt":"2024-05-01T09:30:00Z"})",
                            R"({"hostID":"h","hostName":"n","secret":null,"pairedAt":"2024-05-01T09:30:00Z"})",
                            R"({"hostID":"h","hostName":"n","secret":"AAE","pairedAt":"2024-05-01T09:30:00Z"})",
                            R"({"hostID":"h","hostName":"n","secret":"AAEC","pairedAt":"2024-05-01T09:30:00.5Z"})",
                            R"({"hostID":"h","hostName":"n","secret":"AAEC","pairedAt":1714555800})",
                            R"({"hostID":7,"hostName":"n","secret":"AAEC","pairedAt":"2024-05-01T09:30:00Z"})",
                            R"([])"})
        EXPECT_FALSE(decodeHost(bad).has_value()) << bad;

    const auto device = decodeDevice(R"({"deviceID":"d","deviceName":"Phone","secret":"AAEC",)"
                                     R"("pairedAt":"2024-05-01T09:30:00Z"})");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->lastSeen, std::nullopt);
    EXPECT_EQ(device->pairedAt, may1);
    EXPECT_FALSE(decodeDevice(R"({"deviceID":"d","deviceName":"Phone","pairedAt":"2024-05-01T09:30:00Z"})"));
    // lastSeen may be missing, but if it is there it must be a date.
    EXPECT_FALSE(decodeDevice(R"({"deviceID":"d","deviceName":"Phone","secret":"AAEC",)"
                              R"("pairedAt":"2024-05-01T09:30:00Z","lastSeen":"yesterday"})"));
    const PairedDevice seen{"d", "Phone", Bytes{1, 2, 3}, may1, may1 + std::chrono::hours(1)};
    EXPECT_EQ(VelJSON::tryDecode<PairedDevice>(VelJSON::encode(seen)), seen);

    EXPECT_EQ(VelJSON::tryDecode<HostIdentity>(bytesOf(R"({"hostID":"h","hostName":"Mac","x":1})")),
              (HostIdentity{"h", "Mac"}));
    EXPECT_FALSE(VelJSON::tryDecode<HostIdentity>(bytesOf(R"({"hostID":"h"})")));
    EXPECT_EQ(VelJSON::tryDecode<ClientIdentity>(VelJSON::encode(ClientIdentity{"d", "Phone"})),
              (ClientIdentity{"d", "Phone"}));
    EXPECT_FALSE(VelJSON::tryDecode<ClientIdentity>(bytesOf(R"({"deviceID":"d","deviceName":null})")));
}

// Both values depend on the hostID alone. The identity has another name and still gives the same
// ones, so renaming a host does not move it to another room.
TEST(PairingRecords, roomIDAndLanTagComeFromTheHostID) {
    auto host = sampleHost();
    const HostIdentity identity{host.hostID, "Other name"};
    EXPECT_EQ(host.roomID(), identity.roomID());
    EXPECT_EQ(host.lanTag(), identity.lanTag());
    EXPECT_EQ(host.roomID().size(), 32u);
    EXPECT_EQ(host.lanTag().size(), 16u);
    host.hostID = "fedcba9876543210fedcba9876543210";
    EXPECT_NE(host.roomID(), identity.roomID());
}

TEST(PairingRecords, printingShowsNoSecret) {
    const Bytes secret = randomBytes(32);
    // The line break in the name has to print as a backslash and an "n", which keeps a record on
    // one line.
    const PairedDevice device{"d1", "Ann's\nphone", secret, may1, std::nullopt};
    auto host = sampleHost();
    host.secret = secret;
    host.relay = RelayEndpoint{"relay.example.org", 7001};
    host.awayRoute = AwayRoute::own;

    std::ostringstream text;
    text << device << "\n" << host;
    const auto printed = text.str();
    // The secret is looked for in three forms, as base64, as hex and as raw bytes; the output may
    // show only its length.
    EXPECT_EQ(printed.find(base64Encode(secret)), std::string::npos) << printed;
    EXPECT_EQ(printed.find(hexString(secret)), std::string::npos) << printed;
    EXPECT_EQ(printed.find(std::string(textOf(secret))), std::string::npos);
    EXPECT_NE(printed.find("<32 bytes>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Ann's\\nphone"), std::string::npos) << printed;
    EXPECT_NE(printed.find("awayRoute: own"), std::string::npos) << printed;
    // What a test failure prints goes through the same path.
    EXPECT_EQ(::testing::PrintToString(device).find(base64Encode(secret)), std::string::npos);
}

TEST(PairingRecords, equalRecordsHashAlike) {
    auto a = sampleHost();
    auto b = sampleHost();
    // An empty list is not the same as no list, so a and b differ. The set below therefore keeps
    // those two and drops the third host, which equals a.
    b.macAddresses = std::vector<std::string>{};
    EXPECT_NE(a, b);
    std::unordered_set<PairedHost> hosts{a, b, sampleHost()};
    EXPECT_EQ(hosts.size(), 2u);
    const PairedDevice device{"d", "n", Bytes{1}, may1, std::nullopt};
    EXPECT_EQ(std::hash<PairedDevice>()(device), std::hash<PairedDevice>()(PairedDevice(device)));
    // The name counts as well as the id: "h" with "a" appears twice and merges, and "h" with "b"
    // stays apart.
    EXPECT_EQ((std::unordered_set<HostIdentity>{{"h", "a"}, {"h", "a"}, {"h", "b"}}.size()), 2u);
    EXPECT_EQ((std::unordered_set<ClientIdentity>{{"d", "a"}, {"d", "a"}}.size()), 1u);
}
