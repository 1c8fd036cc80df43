#include "host/shell/FakeEngineModel.hpp"
#include "host/shell/MenuPopover.hpp"
#include "platform/system/FakeLoginItem.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

TEST(MenuPopover, HangsUnderAnIconInTheTopHalfAndAboveOneInTheBottomHalfInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 500);
    struct Case {
        const char* what;
        QRect anchor;
        QRect expected;
    };
    const Case cases[] = {
        {"top panel", QRect(1000, 0, 24, 24), QRect(841, 24, 340, 500)},
        {"bottom panel", QRect(1000, 1056, 24, 24), QRect(841, 556, 340, 500)},
        {"top right corner", QRect(1900, 0, 20, 24), QRect(1580, 24, 340, 500)},
        {"pointer at the left edge", QRect(0, 10, 1, 1), QRect(0, 11, 340, 500)},
    };
    for (const auto& c : cases) EXPECT_EQ(popoverFrame(c.anchor, size, screen), c.expected) << c.what;
    // Taller than the screen: it starts at the screen's top.
    EXPECT_EQ(popoverFrame(QRect(10, 1000, 24, 24), QSize(340, 2000), screen).top(), 0);
}

TEST(MenuPopover, AClickTogglesItAndAClickRightAfterAnyCloseDoesNotReopen) {
    OffscreenApp qt;
    FakeEngineModel model;
    FakeLoginItem login;
    TimePoint now{};
    MenuPopover popover(model, login, false, {}, [&] { return now; });
    const QRect icon(100, 0, 24, 24);

    popover.toggle(icon);
    EXPECT_TRUE(popover.shown());
    EXPECT_EQ(popover.window()->width(), HostMenuView::columnWidth);
    popover.toggle(icon);
    EXPECT_FALSE(popover.shown());

    // The click that closed a popup (outside it) lands on the icon at once.
    now += 300ms;
    popover.toggle(icon);
    EXPECT_FALSE(popover.shown());
    now += 1ms;
    popover.toggle(icon);
    EXPECT_TRUE(popover.shown());
    EXPECT_EQ(popover.clicks(), 4);

    // Closed from elsewhere (an outside click, the column's own button).
    popover.window()->hide();
    now += 100ms;
    popover.toggle(icon);
    EXPECT_FALSE(popover.shown());
}
