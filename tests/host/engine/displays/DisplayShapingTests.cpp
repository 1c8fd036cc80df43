/*
 * Checks how the computer's display is switched to a larger-text mode or to the phone's own shape
 * for a session, and how it is put back afterwards. Fake displays share one state: the shaping
 * changes it through the modes object, and the tests read or replace it directly, so a swapped
 * display stands for a changed server. A manual queue supplies the time, so delayed restores and
 * reshapes happen only when a test advances it. Each test builds its own fixture, calls the
 * shaping with a phone's request, then compares the current mode, the logged lines, the deleted
 * modes and the restore file.
 */
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "platform/display/FakeDisplayModes.hpp"
#include "tests/support/FakeEngineLink.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vel::testing {
namespace {

// As many lit displays as the test says; none: they cannot be read.
class LitDisplays final : public MachineState {
public:
    // Keeps a reference, not a copy, so a test can change the count after the shaping was made and
    // the next call sees it. The optional must outlive this object.
    explicit LitDisplays(const std::optional<std::size_t>& count) : count_(count) {}
    bool isLidClosed() override { return false; }
    bool isOnBattery() override { return false; }
    std::optional<std::vector<std::uint32_t>> awakeDisplays(std::optional<std::uint32_t>) override {
        if (!count_) return std::nullopt;
        // Each entry is the same id 7, so only the length of the list tells one case from another;
        // the display asked about is ignored.
        return std::vector<std::uint32_t>(*count_, 7);
    }
    bool mainDisplayAsleep() override { return false; }
    std::vector<std::string> macAddresses() override { return {}; }

private:
    const std::optional<std::size_t>& count_;
};

// The engine's side of the shaping, with fake displays and virtual time.
struct Shaping : SharedDisplayChoice {
    // The single display has id 7 and starts at 2048x1152. It is added before the shaping is made,
    // and the shaping is made in the body, last, because it takes references to the other members
    // and to this object.
    explicit Shaping(bool testPattern = false, bool virtualOutput = false) {
        state->displays.push_back(FakeDisplayModes::display(
            7, virtualOutput ? "DUMMY0" : "HDMI-1", {{2048, 1152}, {1600, 900}, {1280, 800}}, virtualOutput));
        link.events().on<events::DisplaysReshaped>([this] { ++reshapes; });
        shaping = DisplayShaping::make(queue, modes, folder.path / "display-restore.json", testPattern,
                                       {displays, lit, *this}, link);
    }

    // Passes on a request for all displays only when the fake state holds at least two. Any other
    // request, even one that names a display, gets nullopt, which leaves the choice open.
    std::optional<std::uint32_t> displayToShare(const ClientInfo& info) const override {
        if (info.displayID == DisplayDescriptor::allDisplays && state->displays.size() >= 2) return info.displayID;
        return std::nullopt;
    }
    // The phone streams with its media running.
    void stream(const ClientInfo& info) {
        // All three fields matter to a reshape on a viewport change: it needs a running picture,
        // and it takes the new size from the request stored here, as viewportChanged() is given
        // none.
        link.current.streaming = true;
        link.current.pictureRunning = true;
        link.current.request = info;
    }
    std::int64_t width() const { return state->displays[0].output.current->width; }
    std::int64_t height() const { return state->displays[0].output.current->height; }
    // The lines logged since the last forgetLines().
    std::vector<std::string> lines() const {
        // The link's log is never cut; a start index hides the older lines. The min keeps that
        // index from passing the end of the list.
        const auto all = link.lines();
        return {all.begin() + std::ptrdiff_t(std::min(forgotten, all.size())), all.end()};
    }
    void forgetLines() { forgotten = link.lines().size(); }
    bool logged(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    // Members are built in this order and destroyed in reverse: the display list needs the queue
    // and the modes, and the lit displays hold a reference to the count above them. The shaping
    // comes last so that the fixture lets go of it before the parts it was given.
    TempFolder folder;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<FakeDisplayModes::State> state = std::make_shared<FakeDisplayModes::State>();
    std::shared_ptr<FakeDisplayModes> modes = std::make_shared<FakeDisplayModes>(state);
    DisplayList displays{queue, modes};
    std::optional<std::size_t> awake = 1;
    LitDisplays lit{awake};
    FakeEngineLink link;
    std::size_t forgotten = 0;
    int reshapes = 0;
    std::shared_ptr<DisplayShaping> shaping;
};

ClientInfo larger() {
    ClientInfo info;
    info.viewportWidth = 390;
    info.viewportHeight = 844;
    info.largerText = true;
    return info;
}

ClientInfo phoneShaped(std::int64_t width = 1170, std::int64_t height = 2532) {
    ClientInfo info;
    info.viewportWidth = width;
    info.viewportHeight = height;
    info.phoneShape = true;
    return info;
}

// The state has three answers: nullopt when Larger Text is not offered, false when it is offered
// but off, true when on. apply() returns whether it changed the display, so repeating either
// request gives false.
TEST(DisplayShaping, LargerTextOnAndOff) {
    Shaping s;
    EXPECT_EQ(s.shaping->largerTextState(larger()), false);
    EXPECT_TRUE(s.shaping->apply(larger()));
    EXPECT_EQ(s.width(), 1600);
    EXPECT_TRUE(s.logged("Larger Text: display 7 now 1600x900"));
    EXPECT_EQ(s.shaping->largerTextState(larger()), true);
    EXPECT_FALSE(s.shaping->apply(larger()));  // already switched

    ClientInfo off = larger();
    off.largerText = false;
    EXPECT_TRUE(s.shaping->apply(off));
    EXPECT_EQ(s.width(), 2048);
    EXPECT_TRUE(s.logged("Larger Text off: display back to its own size"));
    EXPECT_FALSE(s.shaping->apply(off));
}

TEST(DisplaySizesOffer, NothingForSmallDisplaysTheTestPatternOrAllDisplays) {
    Shaping small;
    // Replaced after the shaping was made, which works because the modes are read anew. At
    // 1920x1080 nothing is offered, although a smaller 1600x900 mode exists.
    small.state->displays[0] = FakeDisplayModes::display(7, "HDMI-1", {{1920, 1080}, {1600, 900}});
    EXPECT_EQ(small.shaping->largerTextState(larger()), std::nullopt);
    EXPECT_FALSE(small.shaping->apply(larger()));
    EXPECT_TRUE(small.lines().empty());

    Shaping pattern(true, true);
    EXPECT_FALSE(pattern.shaping->apply(larger()));
    EXPECT_FALSE(pattern.shaping->apply(phoneShaped()));
    EXPECT_EQ(pattern.width(), 2048);
    EXPECT_EQ(pattern.shaping->largerTextState(larger()), std::nullopt);
    EXPECT_EQ(pattern.shaping->phoneShapeState(phoneShaped()), std::nullopt);
    EXPECT_EQ(pattern.shaping->largerTextState(std::nullopt), std::nullopt);

    // Larger Text with every display at once: a switched one goes back.
    Shaping two;
    two.state->displays.push_back(FakeDisplayModes::display(8, "DP-1", {{1280, 800}}, false, 2048));
    ASSERT_TRUE(two.shaping->apply(larger()));
    ClientInfo all = larger();
    all.displayID = DisplayDescriptor::allDisplays;
    // The state turns to nullopt while the first display is still at 1600x900; only the apply()
    // that follows takes it back to 2048x1152.
    EXPECT_EQ(two.shaping->largerTextState(all), std::nullopt);
    EXPECT_TRUE(two.shaping->apply(all));
    EXPECT_EQ(two.width(), 2048);
    EXPECT_TRUE(two.logged("Larger Text off: display back to its own size"));
}

TEST(DisplayShaping, RestoresAfterTheSessionAtTheDelayItWasGiven) {
    for (double delay : {0.0, 10.0, 60.0}) {
        Shaping s;
        ASSERT_TRUE(s.shaping->apply(larger()));
        s.shaping->scheduleRestore(delay);
        // With no delay the restore happens inside scheduleRestore() itself, so the queue is not
        // advanced. For the others the check falls half a second before the end and then exactly
        // at it: at 9.5 s and 10 s for a delay of 10.
        if (delay > 0) {
            s.queue->advance(seconds(delay - 0.5));
            EXPECT_EQ(s.width(), 1600) << delay;
            s.queue->advance(seconds(0.5));
        }
        EXPECT_EQ(s.width(), 2048) << delay;
        EXPECT_TRUE(s.logged("Larger Text: display back to its own size")) << delay;
        // The end of a session and a phone that turns the setting off log different lines for the
        // same switch back.
        EXPECT_FALSE(s.logged("Larger Text off: display back to its own size")) << delay;
    }
}

TEST(DisplayShaping, AReconnectCancelsThePendingRestore) {
    Shaping s;
    ASSERT_TRUE(s.shaping->apply(larger()));
    s.shaping->scheduleRestore(60);
    s.queue->advance(seconds(30));
    // Returns false because the display is already at 1600x900, yet the call still has to cancel
    // the timer. The restore was due 30 s from here, so advancing 120 s would show one left
    // behind.
    EXPECT_FALSE(s.shaping->apply(larger()));  // the new session keeps the switched mode
    s.queue->advance(seconds(120));
    EXPECT_EQ(s.width(), 1600);
    EXPECT_FALSE(s.shaping->restorePending());
}

TEST(DisplayShaping, ShapesAVirtualOutputLikeThePhone) {
    Shaping s(false, true);
    EXPECT_EQ(s.shaping->phoneShapeState(phoneShaped()), false);
    ASSERT_TRUE(s.shaping->wantsPhoneShape(phoneShaped()));
    EXPECT_TRUE(s.shaping->apply(phoneShaped()));
    // The phone's proportions are kept, not its pixels: 1710 x 1170 / 2532 is about 790.
    EXPECT_EQ(s.width(), 790);
    EXPECT_EQ(s.height(), 1710);
    EXPECT_TRUE(s.logged("the computer's screen shaped like the iPhone: 790x1710"));
    EXPECT_EQ(s.shaping->phoneShapeState(phoneShaped()), true);

    // The same size again is no change and says nothing.
    s.forgetLines();
    // A viewport ten pixels wider comes out at the same mode, so nothing is set and the phone is
    // told of no change.
    EXPECT_FALSE(s.shaping->apply(phoneShaped(1180, 2532)));
    EXPECT_TRUE(s.lines().empty());

    // Turned off: the display's own shape, and Larger Text when asked.
    ClientInfo off = larger();
    EXPECT_TRUE(s.shaping->apply(off));
    EXPECT_TRUE(s.logged("the computer's screen back to its own shape"));
    EXPECT_EQ(s.width(), 1600);
    // The mode made for the phone is removed once the display has left it.
    EXPECT_EQ(s.state->deleted.size(), 1u);
}

TEST(DisplayShaping, NoPhoneShapeOnAPanelWithTwoDisplaysOrAllDisplays) {
    Shaping panel;
    EXPECT_FALSE(panel.shaping->wantsPhoneShape(phoneShaped()));
    EXPECT_EQ(panel.shaping->phoneShapeState(phoneShaped()), std::nullopt);

    Shaping two(false, true);
    // Only the count of lit displays changes; the fake state still holds one virtual output. The
    // phone's shape is therefore refused on that count alone.
    two.awake = 2;
    EXPECT_FALSE(two.shaping->wantsPhoneShape(phoneShaped()));
    ClientInfo both = phoneShaped();
    both.largerText = true;
    EXPECT_TRUE(two.shaping->apply(both));  // Larger Text instead
    EXPECT_EQ(two.width(), 1600);

    Shaping dark(false, true);
    // Zero lit displays and an unreadable count are different cases: zero brings the phone's shape
    // even unasked, while nullopt, below, brings nothing.
    dark.awake = 0;  // nothing lit: the phone's shape gives capture a screen
    ClientInfo unasked = phoneShaped();
    unasked.phoneShape = false;
    EXPECT_TRUE(dark.shaping->wantsPhoneShape(unasked));
    EXPECT_TRUE(dark.shaping->apply(unasked));

    // Displays that cannot be read (the display server went away) are no
    // closed lid, and give no count for the phone's own wish either.
    Shaping unread(false, true);
    unread.awake = std::nullopt;
    EXPECT_FALSE(unread.shaping->wantsPhoneShape(unasked));
    EXPECT_FALSE(unread.shaping->apply(unasked));
    EXPECT_FALSE(unread.shaping->wantsPhoneShape(phoneShaped()));
    EXPECT_EQ(unread.width(), 2048);
    EXPECT_TRUE(unread.lines().empty());
}

TEST(DisplayShaping, ReshapesOnlyWhileMediaRuns) {
    Shaping s(false, true);
    ASSERT_TRUE(s.shaping->apply(phoneShaped()));
    s.shaping->viewportChanged();
    s.queue->advance(seconds(2));
    EXPECT_EQ(s.reshapes, 0);  // no media running
    EXPECT_EQ(s.width(), 790);

    s.stream(phoneShaped(2532, 1170));  // turned to landscape
    s.shaping->viewportChanged();
    s.queue->advance(seconds(1));
    // The second change restarts the wait. At the next check 2 s have passed since the first
    // change but only 1 s since this one, and nothing has happened; the reshape comes by 1.5 s
    // after the last change.
    s.shaping->viewportChanged();  // still turning
    s.queue->advance(seconds(1));
    EXPECT_EQ(s.reshapes, 0);
    s.queue->advance(seconds(0.5));
    EXPECT_EQ(s.reshapes, 1);
    EXPECT_EQ(s.width(), 1710);
    EXPECT_EQ(s.height(), 790);
}

// The display server came back while the phone's shape was on. The same
// server still shows it; a new one numbers its modes afresh (here its own
// mode takes the number of the one the host made) and was never shaped, so
// neither the phone nor the log hears of a shape, and nothing is put back.
TEST(DisplayShaping, AServerThatCameBackIsPhoneShapedOnlyWhileItShowsTheShape) {
    struct Case {
        std::string what;
        std::function<void(Shaping&, const OutputMode& made)> meanwhile;
        bool shaped;             // after the server came back
        bool madeDeletedAtBack;  // the host's mode, still offered, goes
        bool madeDeletedAtEnd;
        std::int64_t widthAtEnd;
    };
    const std::vector<Case> cases{
        {"the same server", [](Shaping&, const OutputMode&) {}, true, false, true, 2048},
        {"the same server, another mode chosen",
         [](Shaping& s, const OutputMode&) { ASSERT_TRUE(s.modes->setMode(7, 702)); }, false, true, true, 1600},
        {"a new server",
         [](Shaping& s, const OutputMode& made) {
             auto fresh = FakeDisplayModes::display(7, "DUMMY0", {{1920, 1080}}, true);
             // The same number on a different mode: a check by id alone would take the server's
             // own 1920x1080 mode for the made one and delete it.
             fresh.output.modes[0].id = made.id;
             fresh.output.current = fresh.output.modes[0];
             s.state->displays[0] = fresh;
         },
         false, false, false, 1920},
    };
    for (const auto& c : cases) {
        Shaping s(false, true);
        s.stream(phoneShaped());
        ASSERT_TRUE(s.shaping->apply(phoneShaped()));
        const auto made = *s.state->displays[0].output.current;
        // Compares the whole list of deletions, so a second deletion of the same mode, or one of
        // another mode, fails as well.
        const auto deletedOnly = [&](bool madeDeleted) {
            return s.state->deleted == (madeDeleted ? std::vector<std::uint32_t>{made.id} : std::vector<std::uint32_t>{});
        };
        c.meanwhile(s, made);
        // Counted after the case has run, so a mode the test itself set is not taken for one set
        // by the shaping.
        const auto sets = s.state->sets;
        s.forgetLines();
        s.link.events().announce<events::DisplayServerBack>();
        EXPECT_EQ(s.shaping->phoneShapeState(phoneShaped()), c.shaped) << c.what;
        EXPECT_EQ(s.logged("the computer's screen no longer has the iPhone's shape"), !c.shaped) << c.what;
        // The restore file lasts just as long as there is a shape to undo. Left behind, it would
        // ask for a restore on a display that was never shaped.
        EXPECT_EQ(std::filesystem::exists(s.folder.path / "display-restore.json"), c.shaped) << c.what;
        EXPECT_TRUE(deletedOnly(c.madeDeletedAtBack)) << c.what;

        // The session ends.
        s.shaping->scheduleRestore(0);
        EXPECT_EQ(s.logged("the computer's screen back to its own shape"), c.shaped) << c.what;
        // One more mode is set only where the shape was still on; in the other cases the end of
        // the session leaves the display alone.
        EXPECT_EQ(s.state->sets, sets + (c.shaped ? 1 : 0)) << c.what;
        EXPECT_EQ(s.width(), c.widthAtEnd) << c.what;
        EXPECT_TRUE(deletedOnly(c.madeDeletedAtEnd)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(s.folder.path / "display-restore.json")) << c.what;
    }
}

// A server that cannot be read as it comes back is no sign that the shape
// went: the next reading decides.
TEST(DisplayShaping, TheShapeIsDecidedOnAReadingOfTheServerThatCameBack) {
    Shaping s(false, true);
    ASSERT_TRUE(s.shaping->apply(phoneShaped()));
    s.state->server.clear();
    s.state->displays.clear();
    s.link.events().announce<events::DisplayServerBack>();
    // The shape counts as on although no display is listed, so a restore still owed is not
    // forgotten on a failed reading.
    EXPECT_TRUE(s.shaping->phoneShaped());

    s.state->server = ":fake";
    // Same id and name as before, but without the made mode: the shape is gone, and there is
    // nothing to delete.
    s.state->displays = {FakeDisplayModes::display(7, "DUMMY0", {{1920, 1080}}, true)};
    s.link.events().announce<events::DisplayServerBack>();
    EXPECT_FALSE(s.shaping->phoneShaped());
    EXPECT_TRUE(s.state->deleted.empty());
}

TEST(DisplayShaping, StopPutsEverythingBack) {
    Shaping s(false, true);
    ASSERT_TRUE(s.shaping->apply(phoneShaped()));
    s.shaping->scheduleRestore(60);
    // Acts at once, without the queue being advanced, and must also drop the restore due in 60 s
    // and the file, so that nothing is left to put back a second time.
    s.shaping->restoreAll();
    EXPECT_EQ(s.width(), 2048);
    EXPECT_FALSE(s.shaping->restorePending());
    EXPECT_FALSE(std::filesystem::exists(s.folder.path / "display-restore.json"));
}

}  // namespace
}  // namespace vel::testing
