/*
 * Pins the shared vocabulary: message type bytes, the raw texts of enums, the written form of a
 * relay address, the default relay's name and the labels shown to people. Sweeps and tables fix
 * which inputs are accepted as well as what they mean. Labels run through a process-wide
 * translation hook, so the test that replaces it has to put the old one back.
 */
#include "kit/base/VelText.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace vel;

TEST(MessageType, everyByteMapsBackToItsCaseAndOthersToNone) {
    std::set<std::uint8_t> bytes;
    // Tries each byte value, with an int counter because a byte could never reach 256.
    for (int b = 0; b < 256; ++b) {
        const auto type = messageType(static_cast<std::uint8_t>(b));
        if (type) {
            EXPECT_EQ(rawValue(*type), b);
            bytes.insert(static_cast<std::uint8_t>(b));
        }
    }
    // Each accepted byte maps back to itself, so 33 distinct bytes also mean 33 distinct message
    // types.
    EXPECT_EQ(bytes.size(), 33u);  // the 32 session messages and the pairing nonce
    EXPECT_EQ(messageType(0x7f), MessageType::bye);
    EXPECT_FALSE(messageType(0x00).has_value());
    EXPECT_FALSE(messageType(0x62).has_value());
    EXPECT_EQ(rawValue(MessageType::status), 0x53);
    EXPECT_EQ(rawValue(MessageType::pairingResult), 0x60);
}

TEST(RelayEndpoint, readsEveryTextForm) {
    struct Case {
        const char* text;
        std::optional<RelayEndpoint> expected;
    };
    // Without a port the default 7700 applies. White space around the text is trimmed, but a space
    // after the colon spoils the port. A sign is read as part of the number, so +7001 and -0 pass
    // and -1 is out of range. With several colons and no brackets the whole text is the host:
    // "fe80::1" is not host "fe80:" with port 1. After a closing bracket an unreadable port falls
    // back to 7700, whereas after a plain host it refuses the text.
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"relay.example", RelayEndpoint{"relay.example", 7700}},
        {"relay.example:7001", RelayEndpoint{"relay.example", 7001}},
        {" \n relay.example:7001\t\r\n", RelayEndpoint{"relay.example", 7001}},
        {"relay.example:", std::nullopt},
        {"relay.example:65536", std::nullopt},
        {"relay.example:70a1", std::nullopt},
        {"relay.example: 7001", std::nullopt},
        {"relay.example:+7001", RelayEndpoint{"relay.example", 7001}},
        {"relay.example:-0", RelayEndpoint{"relay.example", 0}},
        {"relay.example:-1", std::nullopt},
        {"relay.example:0", RelayEndpoint{"relay.example", 0}},
        {":7001", std::nullopt},
        {"[fe80::1]:7001", RelayEndpoint{"fe80::1", 7001}},
        {"[fe80::1]", RelayEndpoint{"fe80::1", 7700}},
        {"[fe80::1]:", RelayEndpoint{"fe80::1", 7700}},
        {"[fe80::1]:abc", RelayEndpoint{"fe80::1", 7700}},
        {"[fe80::1]junk", RelayEndpoint{"fe80::1", 7700}},
        {"[]:7001", std::nullopt},
        {"fe80::1", RelayEndpoint{"fe80::1", 7700}},
        {"[relay:7001", RelayEndpoint{"[relay", 7001}},  // no "]": read as a plain host
        {"[relay", RelayEndpoint{"[relay", 7700}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayEndpoint::parse(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(RelayEndpoint, textAndJsonFormsRoundTrip) {
    const RelayEndpoint v6{"fe80::1", 7700};
    // An address with colons gets brackets, or its last group could not be told from the port;
    // parse takes them off again.
    EXPECT_EQ(v6.description(), "[fe80::1]:7700");
    EXPECT_EQ(RelayEndpoint::parse(v6.description()), v6);
    EXPECT_EQ((RelayEndpoint{"relay.example", 80}.description()), "relay.example:80");
    EXPECT_EQ(textOf(VelJSON::encode(RelayEndpoint{"r", 1})), R"({"host":"r","port":1})");
    EXPECT_FALSE(VelJSON::tryDecode<RelayEndpoint>(bytesOf(R"({"host":"r","port":70000})")).has_value());
    // The default port belongs to the text form only; in JSON the port is required.
    EXPECT_FALSE(VelJSON::tryDecode<RelayEndpoint>(bytesOf(R"({"host":"r"})")).has_value());
}

TEST(VelProtocol, recognisesTheDefaultRelayInAnyCaseAndPort) {
    EXPECT_EQ(VelProtocol::defaultRelay, "relay.velmora.invalid");
    EXPECT_TRUE(VelProtocol::isVelmoraRelay({"RELAY.Velmora.invalid", 1}));
    EXPECT_TRUE(VelProtocol::isVelmoraRelay({"relay.velmora.invalid", 7700}));
    // Only letter case and port are disregarded. A final dot, which DNS allows on a full name,
    // already makes it a different host here.
    EXPECT_FALSE(VelProtocol::isVelmoraRelay({"relay.velmora.invalid.", 7700}));
    EXPECT_FALSE(VelProtocol::isVelmoraRelay({"my.relay", 7700}));
}

TEST(SessionEnums, rawTextsLabelsAndValues) {
    EXPECT_EQ(rawValue(StreamQuality::automatic), "auto");
    EXPECT_EQ(fromRawValue<SessionPurpose>("Stream"), std::nullopt);
    EXPECT_EQ(fromRawValue<FrameRate>("fps60"), FrameRate::fps60);
    // Copied into a vector so that the order of the cases is compared as well as their presence.
    const auto rates = allCases<FrameRate>();
    EXPECT_EQ(std::vector<FrameRate>(rates.begin(), rates.end()),
              (std::vector<FrameRate>{FrameRate::automatic, FrameRate::fps120, FrameRate::fps60, FrameRate::fps30}));
    // Automatic has no number of its own, so it gives nothing instead of 0.
    EXPECT_EQ(value(FrameRate::automatic), std::nullopt);
    EXPECT_EQ(value(FrameRate::fps120), 120);
    EXPECT_FALSE(isStopped(AwayStatus::checking));
    EXPECT_TRUE(isStopped(AwayStatus::firewall));
    EXPECT_EQ(label(StreamQuality::low), "Data saver");
    EXPECT_EQ(label(FrameRate::fps30), "30 fps");
}

TEST(VelText, labelsPassThroughTheHook) {
    // The hook is shared by the whole process; left replaced, it would change the labels seen by
    // later tests.
    const auto saved = VelText::translate;
    VelText::translate = [](const std::string& text) { return "<" + text + ">"; };
    EXPECT_EQ(label(StreamQuality::high), "<High>");
    EXPECT_EQ(label(FrameRate::automatic), "<Automatic>");
    // The number label does not go through the hook, unlike the words above.
    EXPECT_EQ(label(FrameRate::fps60), "60 fps");
    VelText::translate = saved;
    EXPECT_EQ(VelText::translate("x"), "x");
}
