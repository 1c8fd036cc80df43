/*
 * Checks the wording and small decisions behind the menu: codes, names sent by a peer, relay and
 * away state, dates and the pairing alert. The functions take plain values or an EngineSnapshot
 * filled in by the test, so no engine, network or clock is involved. Where a test changes one
 * snapshot step by step, later expectations depend on the fields set earlier.
 */
#include "host/model/MenuTexts.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace std::chrono_literals;

TEST(MenuTexts, CodesOfSixAreGroupedOthersStayAsTheyAre) {
    EXPECT_EQ(MenuTexts::groupedCode("123456"), "123 456");
    EXPECT_EQ(MenuTexts::groupedCode("12345"), "12345");
    // Only the length decides, so a placeholder of six dashes is grouped like a real code.
    EXPECT_EQ(MenuTexts::groupedCode("------"), "--- ---");
}

TEST(MenuTexts, PeerTextLosesControlsAndBidiAndStopsAt64Characters) {
    // Control characters are removed, not replaced, so the line break leaves the two words joined.
    EXPECT_EQ(MenuTexts::peerText("Ann\x07's\nphone"), "Ann'sphone");
    EXPECT_EQ(MenuTexts::peerText("evil\u202Egnp.exe"), "evilgnp.exe");
    EXPECT_EQ(MenuTexts::peerText("<b>Bob</b>"), "<b>Bob</b>");
    EXPECT_EQ(MenuTexts::peerText(std::string(70, 'x')), std::string(64, 'x'));
    // Cut on a character boundary, never inside a flag or a family emoji.
    const std::string flag = "\U0001F1EB\U0001F1F7";
    std::string flags;
    for (int i = 0; i < 70; ++i) flags += flag;
    // The limit counts visible characters: a flag is two code points and eight bytes, so 64 of
    // them keep 512 bytes.
    EXPECT_EQ(MenuTexts::peerText(flags).size(), 64 * flag.size());
    // A byte that is not valid UTF-8 becomes the replacement character, so the result can still be
    // shown.
    EXPECT_EQ(MenuTexts::peerText("\xFF"), "\uFFFD");
}

TEST(MenuTexts, AwayStoppedNeedsAwayOnABlockedRouterAndNoUsableRelay) {
    struct Case {
        bool reachAnywhere;
        PortMapperStatus status;
        bool remoteAccess;
        std::string relayAddress;
        bool stopped;
    };
    const auto failed = PortMapperStatus::failed("no");
    // The first two rows are stopped by a failed and by a blocked router. The rows after them take
    // away one condition at a time, and the last shows that a relay whose port doesn't parse
    // counts as none.
    const Case cases[] = {
        {true, failed, false, "", true},
        {true, PortMapperStatus::blocked(PortMapping::Blocker::firewall), false, "", true},
        {false, failed, false, "", false},
        {true, PortMapperStatus::working(), false, "", false},
        {true, PortMapperStatus::off(), false, "", false},
        {true, PortMapperStatus::mapped("203.0.113.2", 7701, "UPnP"), false, "", false},
        // An empty own relay means the default relay, which parses.
        {true, failed, true, "", false},
        {true, failed, true, "relay.example:notaport", true},
    };
    for (const auto& c : cases) {
        EngineSnapshot state;
        state.reachAnywhere = c.reachAnywhere;
        state.portStatus = c.status;
        state.remoteAccess = c.remoteAccess;
        state.relayAddress = c.relayAddress;
        // Derived here because the check needs the address really in use, with the default already
        // filled in.
        state.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(c.relayAddress);
        EXPECT_EQ(MenuTexts::awayStopped(state), c.stopped) << describe(c.status) << " relay '" << c.relayAddress << "'";
    }
}

TEST(MenuTexts, RelayTextAndStatusDotFollowTheState) {
    using Status = RelayHostAgent::Status;
    EngineSnapshot state;
    state.remoteAccess = false;
    EXPECT_EQ(MenuTexts::relayStatusText(state), "Off.");
    state.remoteAccess = true;
    EXPECT_EQ(MenuTexts::relayStatusText(state), "Enter your relay server's address.");
    state.relayStatus = Status::retrying("timed out");
    EXPECT_EQ(MenuTexts::relayStatusText(state), "Relay unreachable (timed out). Retrying…");
    state.relayStatus = Status::online();
    // An address of blanks alone counts as empty, so the text names the default relay.
    state.relayAddress = "  ";
    EXPECT_EQ(MenuTexts::relayStatusText(state),
              "Online: iPhones with Velmora Reach can reach this computer from anywhere, through Velmora's relay.");
    state.relayAddress = "relay.example:7700";
    EXPECT_EQ(MenuTexts::relayStatusText(state), "Online: your iPhone can reach this computer from anywhere.");

    EXPECT_EQ(MenuTexts::statusDot(state), MenuTexts::StatusDot::blue);
    state.activeSession = SessionSummary{"Ann", PathKind::relay, {}, {}};
    // A session outranks the relay: the dot turns green although the relay is still online.
    EXPECT_EQ(MenuTexts::statusDot(state), MenuTexts::StatusDot::green);
    EXPECT_EQ(MenuTexts::statusDot(EngineSnapshot{}), MenuTexts::StatusDot::gray);
}

TEST(MenuTexts, RelativeDatesNameTheNearestUnit) {
    // A fixed present keeps the results independent of the machine's clock.
    const Date now{std::chrono::seconds(1'800'000'000)};
    EXPECT_EQ(MenuTexts::relativeDate(now - 30s, now), "now");
    EXPECT_EQ(MenuTexts::relativeDate(now - 5min, now), "5 minutes ago");
    EXPECT_EQ(MenuTexts::relativeDate(now - 1h, now), "1 hour ago");
    // 26 hours is counted in days, not hours, and one day back has its own word.
    EXPECT_EQ(MenuTexts::relativeDate(now - 26h, now), "yesterday");
    EXPECT_EQ(MenuTexts::relativeDate(now - 72h, now), "3 days ago");
    EXPECT_EQ(MenuTexts::relativeDate(now + 3h, now), "in 3 hours");
}

TEST(MenuTexts, PairingAlertTextsCarryTheGroupedCode) {
    const PendingPairing request{"r1", "Ann's iPhone", "123456"};
    EXPECT_EQ(MenuTexts::pairingAlertTitle(request), "Pair with \u201CAnn's iPhone\u201D?");
    EXPECT_EQ(MenuTexts::pairingAlertDetail(request),
              "Only approve if your iPhone shows the same code:\n\n123 456\n\nOnce paired, it can see this computer's "
              "screen and control it.");
}
