#include "host/model/FakeEngineModel.hpp"
#include "host/shell/MenuPopover.hpp"
#include "platform/system/FakeLoginItem.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <QScrollBar>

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

namespace {

// A popover under a tray icon at the top of the screen, on a clock the test moves.
struct PopoverAtIcon : ::testing::Test {
    OffscreenApp qt;
    FakeEngineModel model;
    FakeLoginItem login;
    TimePoint now{};
    MenuPopover popover{model, login, false, {}, [this] { return now; }};
    const QRect icon{100, 0, 24, 24};
};

}  // namespace

TEST_F(PopoverAtIcon, AClickTogglesItAndAClickRightAfterAnyCloseDoesNotReopen) {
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

namespace {

// Whether the open popover shows its whole column: no scroll bar, and the
// last row (Quit) inside the popup.
bool showsEveryRow(MenuPopover& popover) {
    auto* quit = button(popover.window(), "Quit");
    if (!quit || !quit->isVisible()) return false;
    const QRect quitRect(quit->mapTo(popover.window(), QPoint(0, 0)), quit->size());
    return !popover.view().verticalScrollBar()->isVisible() && popover.window()->rect().contains(quitRect);
}

PairedDevice phone(std::string id) { return PairedDevice{std::move(id), "Ann's iPhone", Bytes{}, currentDate(), currentDate()}; }

}  // namespace

// The column grows while the popover is closed (a phone paired) and while
// it is open (another asks to pair, then goes): each time the popover
// takes the height of its laid-out column, with room to spare on screen.
TEST_F(PopoverAtIcon, TakesTheHeightOfItsLaidOutColumnWhenOpenedAndWhileOpen) {
    popover.toggle(icon);
    QApplication::processEvents();
    ASSERT_TRUE(showsEveryRow(popover));
    const int first = popover.window()->height();
    popover.close();

    EngineSnapshot state;
    state.pairedDevices = {phone("d1"), phone("d2")};
    state.lastError = "Couldn't lock this computer: the screen saver did not report a lock within 3 s";
    model.show(state);
    now += 1s;
    popover.toggle(icon);
    QApplication::processEvents();
    EXPECT_TRUE(showsEveryRow(popover));
    EXPECT_GT(popover.window()->height(), first);

    state.pendingPairings = {{"r1", "Bob's iPhone", "123456"}};
    model.show(state);
    QApplication::processEvents();
    EXPECT_TRUE(showsEveryRow(popover));
    const int withCard = popover.window()->height();
    state.pendingPairings.clear();
    model.show(state);
    QApplication::processEvents();
    EXPECT_TRUE(showsEveryRow(popover));
    EXPECT_LT(popover.window()->height(), withCard) << "no empty room is left where the card was";
}
