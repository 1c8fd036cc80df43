/*
 * Checks the rules that turn an EngineSnapshot into what the settings window shows, along with the
 * dock and login decisions. Most tests start from granted(), a snapshot with both permissions and
 * no phones, and then change it field by field, so the order of the lines shows which state
 * outranks which. Dates are built around the fixed noon, and texts that depend on the region get
 * an explicit locale.
 */
#include "host/model/MenuTexts.hpp"
#include "host/model/SettingsRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel {
namespace {

using namespace std::chrono_literals;
namespace R = SettingsRules;

// With either permission missing, the permission warnings would hide the states that the tests
// want to see, so both are granted here.
EngineSnapshot granted() {
    EngineSnapshot s;
    s.hostName = "Studio";
    s.screenRecordingGranted = true;
    s.accessibilityGranted = true;
    return s;
}

// Leaving out lastSeen makes a phone that has been paired but never used since.
PairedDevice device(std::string id, std::string name, Date pairedAt, std::optional<Date> lastSeen = {}) {
    return PairedDevice{std::move(id), std::move(name), Bytes{}, pairedAt, lastSeen};
}

// 2026-03-03 12:00 UTC: noon, so the calendar date is the same in any zone
// a test machine is likely to run in.
const Date noon{std::chrono::seconds{1772539200}};

TEST(SettingsRules, SectionsByRawValueOnly) {
    // Goes from section to raw value and back, so a section added without a matching name fails
    // here.
    for (auto section : R::allSections) EXPECT_EQ(R::sectionNamed(R::rawValue(section)), section);
    // The lookup is exact: a capitalised spelling finds nothing rather than the nearest section.
    EXPECT_EQ(R::sectionNamed("Overview"), std::nullopt);
    EXPECT_EQ(R::sectionNamed(""), std::nullopt);
    EXPECT_EQ(R::title(HostSection::privacy), "Screen & Privacy");
}

TEST(SettingsRules, Badges) {
    auto state = granted();
    EXPECT_EQ(R::badge(HostSection::overview, state), std::nullopt);
    state.accessibilityGranted = false;
    EXPECT_EQ(R::badge(HostSection::overview, state), "!");
    state.pendingPairings = {{"r1", "A", "123456"}, {"r2", "B", "654321"}};
    // Waiting pairings outrank the permission warning: accessibility is still off here, yet the
    // count is shown in place of the mark.
    EXPECT_EQ(R::badge(HostSection::overview, state), "2");
    EXPECT_EQ(R::badge(HostSection::iphones, state), std::nullopt);

    state.reachAnywhere = true;
    state.portStatus = PortMapperStatus::failed("no router");
    // The away section is marked only while its router status is a failure and no relay helps; a
    // mapper that is merely off is no reason for a badge.
    EXPECT_EQ(R::badge(HostSection::away, state), "!");
    state.portStatus = PortMapperStatus::off();
    EXPECT_EQ(R::badge(HostSection::away, state), std::nullopt);
}

TEST(SettingsRules, SidebarStatus) {
    auto state = granted();
    EXPECT_EQ(R::sidebarStatus(state), (R::SidebarStatus{Tint::blue, "Ready"}));
    state.activeSession = SessionSummary{"Ann\u2019s\nphone", PathKind::lan, {}, {}};
    // The line break in the phone's name becomes a space, so the status stays on one line.
    EXPECT_EQ(R::sidebarStatus(state), (R::SidebarStatus{Tint::green, "Connected: Ann\u2019s phone"}));
    state.screenRecordingGranted = false;
    // The session is still set, which shows that a missing permission outranks a connection.
    EXPECT_EQ(R::sidebarStatus(state), (R::SidebarStatus{Tint::orange, "Needs permissions"}));
}

TEST(SettingsRules, HeroTexts) {
    auto state = granted();
    EXPECT_EQ(R::stage(state), R::Stage::unpaired);
    EXPECT_EQ(R::heroTitle(state), "Pair your iPhone");
    EXPECT_EQ(R::heroSubtitle(state),
              "Open Velmora on your iPhone, on the same Wi-Fi as this computer, and tap \u201CStudio\u201D.");

    state.activeSession = SessionSummary{"Ann", PathKind::relay, 42.5, {}};
    EXPECT_EQ(R::stage(state), R::Stage::connected);
    EXPECT_EQ(R::heroTitle(state), "Ann");
    // 42.5 is rounded up to 43, not to the even 42.
    EXPECT_EQ(R::heroSubtitle(state), "Connected \u00B7 Through relay \u00B7 43 ms");
    state.activeSession->roundTripMs.reset();
    // Without a measured time the separator goes too, so no dangling dot is left.
    EXPECT_EQ(R::heroSubtitle(state), "Connected \u00B7 Through relay");

    state.accessibilityGranted = false;
    // Missing permissions win over the running session here as well.
    EXPECT_EQ(R::stage(state), R::Stage::needsPermissions);
    EXPECT_EQ(R::heroTitle(state), "Almost ready");
    EXPECT_EQ(R::stageSymbol(R::stage(state)), "exclamationmark");
}

TEST(SettingsRules, RoundTripLeavesOutWhatIsNotATime) {
    const struct {
        std::optional<double> ms;
        std::string text;
    } cases[] = {
        {42.5, " \u00B7 43 ms"},
        {-0.4, " \u00B7 0 ms"},
        {std::nullopt, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {1e300, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(R::roundTripSuffix(c.ms), c.text);
}

TEST(SettingsRules, MostRecentPhoneAndReadyLine) {
    auto state = granted();
    state.pairedDevices = {device("a", "iPhone", noon - 30 * 24h, noon - 24h), device("b", "Ann", noon)};
    // A phone that was never used counts by its pairing date: "b", paired at noon, beats "a", last
    // seen a day earlier. The result is an index into the list.
    EXPECT_EQ(R::mostRecentDevice(state.pairedDevices), 1u);
    EXPECT_EQ(R::heroSubtitle(state),
              "Open Velmora on Ann and tap \u201CStudio\u201D. It works from anywhere with Away from Home.");

    // Ties go to the earlier phone; "iPhone" and an empty name read "your iPhone".
    state.pairedDevices = {device("a", "iPhone", noon), device("b", "Ann", noon)};
    EXPECT_EQ(R::mostRecentDevice(state.pairedDevices), 0u);
    EXPECT_EQ(R::heroSubtitle(state),
              "Open Velmora on your iPhone and tap \u201CStudio\u201D. It works from anywhere with Away from Home.");
    state.pairedDevices = {device("a", "", noon)};
    EXPECT_EQ(R::heroTitle(state), "Ready for your iPhone");
    EXPECT_NE(R::heroSubtitle(state).find("your iPhone"), std::string::npos);
    // No phones gives no index, so callers have to check before using it.
    EXPECT_EQ(R::mostRecentDevice({}), std::nullopt);
}

TEST(SettingsRules, AwayTile) {
    auto state = granted();
    EXPECT_EQ(R::awayTileValue(state), "Off");
    state.reachAnywhere = true;
    // Switched on, but the port status has not been set yet.
    EXPECT_EQ(R::awayTileValue(state), "Checking\u2026");
    state.portStatus = PortMapperStatus::mapped("203.0.113.5", 7000, "NAT-PMP");
    EXPECT_EQ(R::awayTileValue(state), "On");
    // Failed with no usable relay: stopped; the default relay stands in for an empty address.
    state.portStatus = PortMapperStatus::failed("refused");
    state.remoteAccess = true;
    // A port can be at most 65535, so this address doesn't parse and the relay can't stand in for
    // the failed router.
    state.effectiveRelayAddress = "relay.example:99999";
    EXPECT_EQ(R::awayTileValue(state), "Stopped working");
    state.effectiveRelayAddress = MenuTexts::effectiveRelayAddress("");
    // Only the address has changed. A relay that could work is enough to lift the stopped state,
    // even before it is online.
    EXPECT_NE(R::awayTileValue(state), "Stopped working");
    state.relayStatus = RelayHostAgent::Status::online();
    EXPECT_EQ(R::awayTileValue(state), "On, through relay");
}

TEST(SettingsRules, PairedTileAndActivity) {
    auto state = granted();
    EXPECT_EQ(R::pairedTileValue(state), "None yet");
    state.pairedDevices = {device("a", "A", noon), device("b", "B", noon), device("c", "C", noon)};
    EXPECT_EQ(R::pairedTileValue(state), "3");
    state.screenCovered = true;
    // A covered screen is not by itself a reason to show the activity part; an error is.
    EXPECT_FALSE(R::showsActivity(state));
    state.lastError = "boom";
    EXPECT_TRUE(R::showsActivity(state));
}

TEST(SettingsRules, DetailLine) {
    // The locale is passed in so that the date reads the same on any machine. With no last use,
    // the second half is left out.
    EXPECT_EQ(R::detailLine(device("a", "A", noon), noon, "en_US"), "Paired Mar 3, 2026");
    EXPECT_EQ(R::detailLine(device("a", "A", noon - 48h, noon - 24h), noon, "en_US"),
              "Paired Mar 1, 2026 \u00B7 Last used yesterday");
    EXPECT_EQ(R::detailLine(device("a", "A", noon, noon - 5min), noon, "en_US"),
              "Paired Mar 3, 2026 \u00B7 Last used 5 minutes ago");
}

TEST(SettingsRules, PlainNameTurnsBreaksIntoSpaces) {
    // U+2028 is a line separator and counts as a break. Breaks become spaces here, whereas
    // MenuTexts::peerText drops them and joins the words.
    EXPECT_EQ(R::plainName("a\nb\tc\u2028d"), "a b c d");
    EXPECT_EQ(R::plainName("<b>x</b>"), "<b>x</b>");
}

TEST(SettingsRules, DockRule) {
    // The one combination that gives an accessory. The four lines below flip one argument each,
    // and any single flip is enough to bring back the normal app.
    EXPECT_TRUE(R::runsAsAccessory(false, true, false, false));
    EXPECT_FALSE(R::runsAsAccessory(true, true, false, false));
    EXPECT_FALSE(R::runsAsAccessory(false, false, false, false));
    EXPECT_FALSE(R::runsAsAccessory(false, true, true, false));
    EXPECT_FALSE(R::runsAsAccessory(false, true, false, true));
}

TEST(SettingsRules, LoginRules) {
    // The first flag decides alone, even with no time known.
    EXPECT_TRUE(R::launchedAtLogin(true, false, std::nullopt));
    // The second flag counts only together with a known, short time: 89 passes, 91 is too late,
    // and an unknown time is a no. A short time without the flag proves nothing either.
    EXPECT_TRUE(R::launchedAtLogin(false, true, 89.0));
    EXPECT_FALSE(R::launchedAtLogin(false, true, 91.0));
    EXPECT_FALSE(R::launchedAtLogin(false, false, 10.0));
    EXPECT_FALSE(R::launchedAtLogin(false, true, std::nullopt));
}

}  // namespace
}  // namespace vel
