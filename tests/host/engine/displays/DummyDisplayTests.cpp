// Mode switches on a real X server: Xorg with the dummy driver.

#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/display/X11DisplayModes.hpp"
#include "tests/support/FakeEngineLink.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XorgDummyServer.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vel::testing {
namespace {

// Every listed display is lit, and the main one is shared.
class ListedDisplays final : public MachineState, public SharedDisplayChoice {
public:
    // The list is held by reference and must outlive this object; DummyShaping sees to that by
    // declaring `list` before `listedLit`.
    explicit ListedDisplays(DisplayList& list) : list_(list) {}
    bool isLidClosed() override { return false; }
    bool isOnBattery() override { return false; }
    // Lit displays are read from the list anew at each call, so an answer after a mode switch or a
    // server restart names the ids listed then, not those from construction. The argument is
    // ignored.
    std::optional<std::vector<std::uint32_t>> awakeDisplays(std::optional<std::uint32_t>) override {
        std::vector<std::uint32_t> lit;
        for (const auto& d : list_.list()) lit.push_back(d.descriptor.id);
        return lit;
    }
    bool mainDisplayAsleep() override { return false; }
    std::vector<std::string> macAddresses() override { return {}; }
    std::optional<std::uint32_t> displayToShare(const ClientInfo&) const override { return std::nullopt; }

private:
    DisplayList& list_;
};

// The engine's shaping on the dummy server's displays, in virtual time,
// with the server followed as the host follows it.
struct DummyShaping {
    // `session` is declared before `modes`, so it is already set when `modes` is built from it.
    explicit DummyShaping(const std::string& display)
        : session(makeX11DisplaySession(display)), modes(std::make_shared<X11DisplayModes>(session, display)) {}

    std::shared_ptr<DisplayShaping> make() { return make(listedLit); }
    // With `machine` saying which displays are lit.
    std::shared_ptr<DisplayShaping> make(MachineState& machine) {
        // Both overloads use the same record path in `folder`. A second DisplayShaping made from
        // one DummyShaping therefore finds what the first left on disk, which is how the tests
        // play a host that starts again.
        return DisplayShaping::make(queue, modes, folder.path / "display-restore.json", false,
                                    {list, machine, listedLit}, link);
    }
    // Compares whole lines, so an expected text must match the logged one to the last character.
    bool logged(const std::string& line) const {
        const auto lines = link.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Relies on the main display coming first in the list, which the first test checks. With
    // nothing listed it returns a default Size instead of reading past the end.
    Size mainSize() {
        const auto listed = list.list();
        if (listed.empty()) return {};
        return {listed[0].bounds.width, listed[0].bounds.height};
    }
    std::filesystem::path record() const { return folder.path / "display-restore.json"; }

    // The order of these members matters: `list` is initialised from `queue` and `modes`, and
    // `listedLit` from `list`. Moving one above what it uses would hand over an object that is not
    // yet built.
    TempFolder folder;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<DisplaySession> session;
    std::shared_ptr<X11DisplayModes> modes;
    DisplayList list{queue, modes};
    ListedDisplays listedLit{list};
    FakeEngineLink link;
};

// The viewport is upright, 1170 × 2532. Without larger text PhoneScreen::screenSize turns that
// aspect into 790 × 1710, the size the phone shape test expects.
ClientInfo phone(bool largerText, bool phoneShape) {
    ClientInfo info;
    info.viewportWidth = 1170;
    info.viewportHeight = 2532;
    info.largerText = largerText;
    info.phoneShape = phoneShape;
    return info;
}

TEST(DummyDisplays, TwoDisplaysSideBySideMainFirst) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}, {1280, 800}});
    DummyShaping s(server->display());
    const auto listed = s.list.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].descriptor.isMain);
    EXPECT_EQ(listed[0].descriptor.name, "External Display");
    EXPECT_EQ(listed[1].descriptor.name, "External Display 2");
    EXPECT_EQ(listed[0].bounds, (Rect{0, 0, 1280, 800}));
    // The second display starts where the first ends: x = 0 + 1280.
    EXPECT_EQ(listed[1].bounds, (Rect{1280, 0, 1280, 800}));
    EXPECT_NEAR(listed[0].refreshRate, 60, 1);

    // The second display made main comes first.
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--primary"}));
    const auto again = s.list.list();
    ASSERT_EQ(again.size(), 2u);
    // Ids stay with the output while names follow the position: DUMMY1 keeps its id but, now
    // first, takes over the plain name without a number.
    EXPECT_EQ(again[0].descriptor.id, listed[1].descriptor.id);
    EXPECT_EQ(again[0].descriptor.name, "External Display");

    // A mirror is left out.
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--same-as", "DUMMY0"}));
    EXPECT_EQ(s.list.list().size(), 1u);
}

TEST(DummyDisplays, LargerTextSwitchesAndComesBack) {
    VELMORA_START_XORG_DUMMY(server, {{2048, 1152}});
    DummyShaping s(server->display());
    auto shaping = s.make();
    EXPECT_EQ(shaping->largerTextState(phone(true, false)), false);
    EXPECT_TRUE(shaping->apply(phone(true, false)));
    // Both sides shrink by the same factor, 2048 / 1600 = 1152 / 900 = 1.28, so the picture keeps
    // its shape.
    EXPECT_EQ(s.mainSize(), (Size{1600, 900}));
    const auto id = *s.list.mainDisplay();
    EXPECT_TRUE(s.logged("Larger Text: display " + std::to_string(id) + " now 1600x900"));
    EXPECT_EQ(shaping->largerTextState(phone(true, false)), true);
    EXPECT_TRUE(std::filesystem::exists(s.record()));

    // The size is read straight after this call and `queue` is never advanced, so a restore with
    // zero delay has to be finished when the call returns.
    shaping->scheduleRestore(0);
    EXPECT_EQ(s.mainSize(), (Size{2048, 1152}));
    EXPECT_FALSE(std::filesystem::exists(s.record()));

    // A mode someone else chose meanwhile stays.
    ASSERT_TRUE(shaping->apply(phone(true, false)));
    // The switch above is asserted first: had it not happened, 1920x1080 would stand at the end
    // even if the restore did nothing.
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY0", "--mode", "1920x1080"}));
    shaping->scheduleRestore(0);
    EXPECT_EQ(s.mainSize(), (Size{1920, 1080}));
}

TEST(DummyDisplays, AKilledHostsModeComesBackAtTheNextStart) {
    VELMORA_START_XORG_DUMMY(server, {{2048, 1152}});
    DummyShaping s(server->display());
    {
        // Leaving this block releases the shaping without scheduleRestore. The checks after it pin
        // down that its destruction neither puts the mode back nor deletes the record.
        auto shaping = s.make();
        ASSERT_TRUE(shaping->apply(phone(true, false)));
        ASSERT_EQ(s.mainSize(), (Size{1600, 900}));
        // The host dies without restoring: nothing but the record is left.
    }
    ASSERT_TRUE(std::filesystem::exists(s.record()));
    ASSERT_EQ(s.mainSize(), (Size{1600, 900}));
    // A fresh instance has no memory of the switch, so 2048x1152 can only come from the record.
    // The temporary lives until the end of this statement, long enough for the restore.
    s.make()->restoreLeftovers();
    EXPECT_EQ(s.mainSize(), (Size{2048, 1152}));
    EXPECT_FALSE(std::filesystem::exists(s.record()));
}

TEST(DummyDisplays, ThePhoneShapeTakesOverTheDisplayAndLeavesNoMode) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}});
    DummyShaping s(server->display());
    auto shaping = s.make();
    EXPECT_EQ(shaping->phoneShapeState(phone(false, true)), false);
    ASSERT_TRUE(shaping->apply(phone(false, true)));
    EXPECT_EQ(s.mainSize(), (Size{790, 1710}));
    EXPECT_TRUE(s.logged("the computer's screen shaped like the iPhone: 790x1710"));
    EXPECT_EQ(shaping->phoneShapeState(phone(false, true)), true);
    const auto display = *s.list.mainDisplay();
    const auto shaped = s.modes->output(display);
    ASSERT_TRUE(shaped && shaped->current);
    // The id is noted while the mode is in use. After the restore the output's current mode is the
    // old one again, and this id is what the search through the remaining modes needs.
    const auto created = shaped->current->id;

    shaping->scheduleRestore(0);
    EXPECT_EQ(s.mainSize(), (Size{1280, 800}));
    EXPECT_TRUE(s.logged("the computer's screen back to its own shape"));
    const auto after = s.modes->output(display);
    ASSERT_TRUE(after);
    EXPECT_TRUE(std::none_of(after->modes.begin(), after->modes.end(),
                             [&](const OutputMode& m) { return m.id == created; }));
    EXPECT_FALSE(std::filesystem::exists(s.record()));
}

// A logout and login: the server the host watched ends and a new one takes
// its place at the same display number and mode. The displays and the
// machine's reading of the lit ones follow it, so the next session, which
// asks for no phone shape, gets none.
TEST(DummyDisplays, AfterTheServerComesBackAnUnaskedSessionLeavesTheModeAsItWas) {
    using namespace std::chrono_literals;
    // The number has to survive the restart, because the session, the modes and the machine state
    // are each given server->display() once, before it.
    VELMORA_START_XORG_DUMMY(server, {{1920, 1080}}, XvfbServer::unusedDisplay());
    DummyShaping s(server->display());
    // The real machine state replaces `listedLit` here, so its own reading of the lit displays
    // goes through the restart too. It is declared before `shaping` and so destroyed after it.
    auto machine = makeLinuxMachineState(DbusBus::open(DbusBus::Kind::system), s.session, server->display());
    auto shaping = s.make(*machine);
    EXPECT_FALSE(shaping->apply(phone(false, false)));
    ASSERT_EQ(s.mainSize(), (Size{1920, 1080}));

    // Taken before the restart, since a connected session alone does not tell the old server from
    // the new one.
    const auto first = s.session->facts().connection;
    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    // Either sign will do: the session may be seen disconnected, or it may have reconnected
    // between two looks, which shows only as a changed connection.
    ASSERT_TRUE(waitUntil([&] {
        const auto facts = s.session->facts();
        return !facts.connected || facts.connection != first;
    }));
    // A phone's start asks for the server at once.
    s.session->reachNow();
    // Now both must hold. Being connected could still mean the old server, and a changed
    // connection need not be up yet.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto facts = s.session->facts();
            return facts.connected && facts.connection != first;
        },
        30s));

    EXPECT_EQ(s.list.list().size(), 1u);
    EXPECT_FALSE(shaping->apply(phone(false, false)));
    EXPECT_EQ(s.mainSize(), (Size{1920, 1080}));
    EXPECT_FALSE(shaping->phoneShaped());
    // No line was logged over the whole test, so neither apply call reported a switch, even one
    // undone before the size was read.
    EXPECT_TRUE(s.link.lines().empty());
}

}  // namespace
}  // namespace vel::testing
