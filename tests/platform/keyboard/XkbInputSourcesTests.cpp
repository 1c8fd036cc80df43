#include "kit/base/SerialQueue.hpp"
#include "platform/keyboard/XkbHandles.hpp"
#include "platform/keyboard/XkbInputSources.hpp"
#include "platform/keyboard/XkbKeyCaps.hpp"
#include "platform/keyboard/SessionInputSources.hpp"
#include "platform/x11/XcbConnection.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/XvfbDisplay.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace vel {
namespace {

using testing::ChildProcess;
using testing::Inbox;
using testing::XvfbDisplay;

bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool setxkbmap(const std::string& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-display", display};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess tool("/usr/bin/setxkbmap", all);
    return tool.wait(std::chrono::seconds(20)) == 0;
}

// Another program on the same display: the user's desktop switching
// layouts, or the input injector binding a spare keycode to type a
// character.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : x_(XcbConnection::open(display)) {
        auto xkb = x_->reply(xcb_xkb_use_extension_reply, xcb_xkb_use_extension(x_->get(), 1, 0));
        usable = xkb && xkb->supported;
    }

    void lockGroup(std::uint8_t group) {
        xcb_xkb_latch_lock_state(x_->get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        sync();
    }

    // Binds the highest keycode that has no keysyms to "€"; gives the keycode.
    std::optional<xcb_keycode_t> bindSpareKeycode() {
        auto* c = x_->get();
        const auto* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto mapping = x_->reply(xcb_get_keyboard_mapping_reply,
                                 xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)));
        if (!mapping) return std::nullopt;
        const auto* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKey = mapping->keysyms_per_keycode;
        for (int key = setup->max_keycode; key >= setup->min_keycode; --key) {
            const auto* first = keysyms + (key - setup->min_keycode) * perKey;
            if (std::any_of(first, first + perKey, [](xcb_keysym_t s) { return s != 0; })) continue;
            const xcb_keysym_t euro[2] = {0x010020AC, 0x010020AC};
            xcb_change_keyboard_mapping(c, 1, static_cast<xcb_keycode_t>(key), 2, euro);
            sync();
            return static_cast<xcb_keycode_t>(key);
        }
        return std::nullopt;
    }

    bool usable = false;

private:
    void sync() { x_->reply(xcb_get_input_focus_reply, xcb_get_input_focus(x_->get())); }
    std::unique_ptr<XcbConnection> x_;
};

std::map<std::uint16_t, MacKeyboardInfo::Cap> capsByCode(const MacKeyboardInfo& info) {
    std::map<std::uint16_t, MacKeyboardInfo::Cap> out;
    for (const auto& cap : info.caps) out.emplace(cap.code, cap);
    return out;
}

class XkbInputSourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = XvfbDisplay::start().release(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        if (!display) {
            if (onCI()) FAIL() << "Xvfb did not start";
            GTEST_SKIP() << "no Xvfb";
        }
        ASSERT_TRUE(setxkbmap(display->name(), {"-layout", "us,de"}));
        other = std::make_unique<OtherClient>(display->name());
        ASSERT_TRUE(other->usable);
        other->lockGroup(0);
        sources = std::make_unique<XkbInputSources>(display->name());
    }

    std::string currentId() {
        const auto info = sources->currentInputSource();
        return info ? info->id : "none";
    }

    static inline XvfbDisplay* display = nullptr;
    std::unique_ptr<OtherClient> other;
    std::unique_ptr<XkbInputSources> sources;
};

TEST_F(XkbInputSourcesTest, theGroupsAreTheSourcesAndTheLockedOneIsCurrent) {
    const auto info = sources->currentInputSource();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "xkb:us");
    EXPECT_EQ(info->name, "English (US)");
    EXPECT_EQ(info->shape, KeyboardShape::ansi);
    const std::vector<MacKeyboardInfo::Source> both{{"xkb:us", "English (US)"}, {"xkb:de", "German"}};
    EXPECT_EQ(info->sources, both);
    EXPECT_EQ(sources->enabledInputSources(), both);

    // The keys asked for, in their order; U.S. letters have no Option level.
    std::vector<std::uint16_t> codes;
    for (const auto& cap : info->caps) codes.push_back(cap.code);
    const auto& asked = inputSourceKeyCodes();
    EXPECT_TRUE(std::includes(asked.begin(), asked.end(), codes.begin(), codes.end(),
                              [&](std::uint16_t a, std::uint16_t b) {
                                  return std::find(asked.begin(), asked.end(), a) <
                                         std::find(asked.begin(), asked.end(), b);
                              }));
    EXPECT_GE(codes.size(), 48u);
    const auto caps = capsByCode(*info);
    EXPECT_EQ(caps.at(0), (MacKeyboardInfo::Cap{0, "a", "A"}));
    EXPECT_EQ(caps.at(18), (MacKeyboardInfo::Cap{18, "1", "!"}));
    for (const auto& cap : info->caps) EXPECT_FALSE(cap.option) << cap.code;
}

TEST_F(XkbInputSourcesTest, selectingAnEnabledIdLocksItsGroupAndNothingElseDoes) {
    sources->selectInputSource("xkb:de");
    const auto info = sources->currentInputSource();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "xkb:de");
    EXPECT_EQ(info->name, "German");
    EXPECT_EQ(info->shape, KeyboardShape::ansi);  // the configuration's, not the group's
    const auto caps = capsByCode(*info);
    EXPECT_EQ(caps.at(6), (MacKeyboardInfo::Cap{6, "y", "Y", "»", "›"}));
    EXPECT_EQ(caps.at(16).base, "z");
    EXPECT_EQ(caps.at(16).shift, "Z");
    EXPECT_EQ(caps.at(12).option, "@");
    EXPECT_EQ(caps.at(50).base, "^");

    for (const char* unknown : {"de", "xkb:DE", "xkb:fr", "xkb:de ", "", "xkb:us\n", "English (US)"}) {
        sources->selectInputSource(unknown);
        EXPECT_EQ(currentId(), "xkb:de") << unknown;
    }
    sources->selectInputSource("xkb:us");
    EXPECT_EQ(currentId(), "xkb:us");
}

TEST_F(XkbInputSourcesTest, changesOnTheComputerReachTheHandlerOnItsQueue) {
    SerialQueue queue("test.keyboard");
    Inbox inbox;
    auto observation =
        sources->observeInputSources(queue, [&] { inbox.push(queue.isCurrent() ? "changed" : "off queue"); });

    // A rebound spare keycode is no change of layout; a group locked by
    // another client is. The server reports them in that order, so one call
    // after both means the rebinding made none.
    ASSERT_TRUE(other->bindSpareKeycode());
    other->lockGroup(1);
    ASSERT_TRUE(inbox.waitFor("changed"));
    queue.sync([] {});
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string>{"changed"}));
    EXPECT_EQ(currentId(), "xkb:de");

    // A new configuration: the keymap and then the root's names change; the
    // second group stays locked.
    ASSERT_TRUE(setxkbmap(display->name(), {"-layout", "fr,us", "-variant", "azerty,"}));
    const std::vector<MacKeyboardInfo::Source> newSources{{"xkb:fr(azerty)", "French (AZERTY)"},
                                                          {"xkb:us", "English (US)"}};
    ASSERT_TRUE(inbox.waitFor([&](const auto&) { return sources->enabledInputSources() == newSources; }));
    EXPECT_EQ(inbox.count("off queue"), 0u);
    auto info = sources->currentInputSource();
    EXPECT_EQ(info->id, "xkb:us");
    EXPECT_EQ(info->shape, KeyboardShape::iso);
    sources->selectInputSource("xkb:fr(azerty)");
    info = sources->currentInputSource();
    EXPECT_EQ(info->name, "French (AZERTY)");
    EXPECT_EQ(capsByCode(*info).at(12).base, "a");  // A sits where Q is

    // Once cancelled on its queue, the handler is not called.
    // Once cancelled on its queue, the handler is not called. Observers
    // hear of a change in the order they came, so a later observer's call
    // shows that the earlier one's would have come by then.
    queue.sync([&] { observation.cancel(); });
    const auto changes = inbox.count("changed");
    auto later = sources->observeInputSources(queue, [&] { inbox.push("later"); });
    other->lockGroup(1);
    ASSERT_TRUE(inbox.waitFor("later"));
    EXPECT_EQ(inbox.count("changed"), changes);
}

TEST_F(XkbInputSourcesTest, aScreenTheDisplayDoesNotHaveIsUnavailable) {
    EXPECT_THROW(XkbInputSources(display->name() + ".7"), X11Error);
}

// The keyboard of a host started before its display, whose server then
// restarts: read from each new server after reconnect(), and the observer
// hears of each, as of any change, and goes on hearing of the new server's.
TEST(SessionInputSources, followTheServerAsItComesAndComesBack) {
    const auto name = testing::XvfbServer::unusedDisplay();
    SerialQueue queue("test.keyboard");
    Inbox inbox;
    std::unique_ptr<SessionInputSources> sources;
    InputSourcesObservation observation;
    queue.sync([&] {
        sources = std::make_unique<SessionInputSources>("", "x11", name);
        observation = sources->observeInputSources(queue, [&] { inbox.push("changed"); });
        EXPECT_EQ(sources->currentInputSource(), std::nullopt);
    });

    VELMORA_START_XVFB(server, testing::XvfbServer::Options{.display = name});
    const auto more = [&](std::size_t than) {
        return inbox.waitFor([&](const auto& events) { return events.size() > than; });
    };
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            std::string whyNot;
            ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
        }
        ASSERT_TRUE(setxkbmap(name, {"-layout", "us,de"}));
        auto before = inbox.size();
        queue.sync([&] { sources->reconnect(); });
        ASSERT_TRUE(more(before));
        queue.sync([&] { EXPECT_EQ(sources->enabledInputSources().size(), 2u); });
        // The new server's own changes come too.
        before = inbox.size();
        ASSERT_TRUE(setxkbmap(name, {"-layout", "fr"}));
        ASSERT_TRUE(more(before));
    }
    queue.sync([&] {
        observation.cancel();
        sources.reset();
    });
}

}  // namespace
}  // namespace vel
