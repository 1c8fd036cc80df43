/*
 * Checks which buttons and texts the port status widgets show for a given status, and what a click
 * on them does. The choice of buttons and the address text come from static functions, so the
 * first test needs no application. The other tests build real widgets and therefore create an
 * OffscreenApp first. They see clicks through the callbacks in Actions, which a widget is given
 * when it is constructed.
 */
#include "host/widgets/PortStatusView.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using Button = PortStatusView::Button;

TEST(PortStatusView, ButtonsFitTheStatus) {
    struct Case {
        PortMapperStatus status;
        std::vector<Button> buttons;
    };
    // Of the blockers listed, only sharedAddress goes without openRouterSettings. Mapped, off and
    // working give an empty list.
    const std::vector<Case> cases = {
        {PortMapperStatus::failed("No router found"), {Button::openRouterSettings, Button::howToTurnItOn}},
        {PortMapperStatus::blocked(PortMapping::Blocker::secondRouter), {Button::openRouterSettings, Button::learnMore}},
        {PortMapperStatus::blocked(PortMapping::Blocker::firewall), {Button::openRouterSettings, Button::learnMore}},
        {PortMapperStatus::blocked(PortMapping::Blocker::sharedAddress), {Button::learnMore}},
        {PortMapperStatus::mapped("203.0.113.24", 7701, "UPnP"), {}},
        {PortMapperStatus::off(), {}},
        {PortMapperStatus::working(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(PortStatusView::buttonsFor(c.status), c.buttons) << describe(c.status);
    EXPECT_EQ(PortStatusView::addressText("203.0.113.24", 0), "203.0.113.24:0");
    EXPECT_EQ(PortStatusView::addressText("203.0.113.24", 65535), "203.0.113.24:65535") << "no separators";
}

TEST(PortStatusView, MappedShowsTheAddressAndCopiesExactlyIt) {
    OffscreenApp app;
    std::string copied;
    PortStatusView::Actions actions;
    // Address and port arrive apart, so the callback joins them with the same function the view's
    // text is compared against.
    actions.copyInternetAddress = [&](const std::string& address, std::uint16_t port) {
        copied = PortStatusView::addressText(address, port);
    };
    PortStatusView view(PortMapperStatus::mapped("203.0.113.24", 7701, "UPnP"), actions);
    auto* text = view.findChild<QLabel*>("portStatusText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("(UPnP)"));
    EXPECT_TRUE(showsText(&view, "203.0.113.24:7701"));
    // A missing button must end the test here, because the next line dereferences the pointer.
    ASSERT_NE(button(&view, "Copy"), nullptr);
    button(&view, "Copy")->click();
    EXPECT_EQ(copied, "203.0.113.24:7701");
    // Copy is shown although buttonsFor returns nothing for a mapped status, so that list doesn't
    // cover it.
    EXPECT_EQ(button(&view, "Open Router Settings"), nullptr);

    // The standard copy puts the same text on the clipboard.
    PortStatusView standard(PortMapperStatus::mapped("203.0.113.24", 65535, "NAT-PMP"));
    button(&standard, "Copy")->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "203.0.113.24:65535");
}

TEST(PortStatusView, RouterButtonsRunTheirActionsAndHelpNeedsAPage) {
    OffscreenApp app;
    int settings = 0;
    PortStatusView::Actions actions;
    actions.openRouterSettings = [&] { ++settings; };
    AwayStoppedSection section(PortMapperStatus::failed(""), actions);
    EXPECT_TRUE(showsText(&section, "Away from home stopped working"));
    ASSERT_NE(button(&section, "Open Router Settings"), nullptr);
    button(&section, "Open Router Settings")->click();
    EXPECT_EQ(settings, 1);
    // Whether a help page is set may differ, so the test ties the button to the URL and holds
    // either way.
    EXPECT_EQ(button(&section, "How to Turn It On") != nullptr, !PortStatusView::routerHelpURL().empty());
    PortStatusView off(PortMapperStatus::off(), actions);
    // An action that is supplied doesn't bring up a button by itself; the status decides.
    EXPECT_TRUE(off.findChildren<QAbstractButton*>().empty());
}
