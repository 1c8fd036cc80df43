/*
 * Checks the wording of notifications built from a status, a device name or a version. The
 * functions only return values, so no application or notifier is needed.
 */
#include "host/shell/NotificationTexts.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(NotificationTexts, AwayTitleAndBodyFollowTheStatus) {
    struct Case {
        AwayStatus status;
        const char* title;
        const char* bodyStart;
    };
    const std::vector<Case> cases = {
        {AwayStatus::routerOff, "Your iPhone can't reach Den away from home", "Your router stopped forwarding"},
        {AwayStatus::secondRouter, "Your iPhone can't reach Den away from home", "A second router"},
        {AwayStatus::sharedAddress, "Your iPhone can't reach Den away from home", "Your internet provider"},
        {AwayStatus::firewall, "Your iPhone can't reach Den from outside", "Your router forwards Velmora, but"},
    };
    for (const auto& c : cases) {
        // The identifier is the same for all four statuses; the title and body are what tell them
        // apart.
        const auto n = NotificationTexts::awayStopped(c.status, "Den");
        EXPECT_EQ(n.identifier, "away");
        EXPECT_EQ(n.title, c.title);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the body may change freely.
        EXPECT_EQ(n.body.rfind(c.bodyStart, 0), 0u) << n.body;
    }
}

TEST(NotificationTexts, NamesTheConnectedPhone) {
    // A name full of markup characters would show at once if the text were escaped here.
    const auto n = NotificationTexts::cannotControl("<b>x</b>&");
    EXPECT_EQ(n.identifier, "accessibility");
    EXPECT_EQ(n.body, "<b>x</b>& is connected but can't type or click. Velmora Host needs an Xorg session.")
        << "plain here: the notifier escapes it for servers that read markup";
    EXPECT_EQ(NotificationTexts::updateAvailable("2.1").title, "Velmora Host 2.1 is available");
}
