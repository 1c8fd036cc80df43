#include "host/engine/clipboard/ClipboardSync.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/clipboard/FakeClipboard.hpp"
#include "platform/input/FakeInjector.hpp"
#include "tests/host/engine/streaming/FakeStreamTarget.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

struct SyncFixture {
    std::shared_ptr<ManualQueue> engine = std::make_shared<ManualQueue>("engine");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    FakeInjector injector;
    vel::testing::FakeEngineLink link;
    std::shared_ptr<ClipboardSync> sync;

    SyncFixture() { sync = ClipboardSync::make(engine, main, clipboard, injector, false, link); }
    // The copies handed on to the streaming phone.
    std::vector<std::string> reported() const {
        std::vector<std::string> texts;
        for (const auto& [type, payload] : link.sent()) {
            if (type == MessageType::clipboard) texts.emplace_back(payload.begin(), payload.end());
        }
        return texts;
    }
    void settle() {
        while (engine->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
    void advance(double s) {
        main->advance(seconds(s));
        settle();
    }
};

}  // namespace

TEST(ClipboardSync, reportsOtherApplicationsCopiesButNotThePhonesOwn) {
    SyncFixture f;
    f.sync->start();
    f.settle();
    EXPECT_TRUE(f.clipboard->watching);
    f.clipboard->copyElsewhere("first");
    f.advance(0.7);
    EXPECT_EQ(f.reported(), std::vector<std::string>{"first"});

    // The phone's text goes on the clipboard and does not come back.
    f.sync->writeFromPhone(bytesOf("from \xff phone"));
    f.advance(0.7);
    EXPECT_EQ(f.clipboard->written, std::vector<std::string>{"from \xef\xbf\xbd phone"});
    // Another application copying the same text soon after is an echo; an
    // echo does not renew the note, so 10 s after the phone's write it counts.
    f.advance(8.4);
    f.clipboard->copyElsewhere("from \xef\xbf\xbd phone");
    f.advance(0.7);  // 9.8 s after the write
    EXPECT_EQ(f.reported().size(), 1u);
    f.clipboard->copyElsewhere("from \xef\xbf\xbd phone");
    f.advance(0.7);  // 10.5 s
    EXPECT_EQ(f.reported().back(), "from \xef\xbf\xbd phone");

    f.sync->stop();
    f.settle();
    EXPECT_FALSE(f.clipboard->watching);
    f.clipboard->copyElsewhere("after stop");
    f.advance(3);
    EXPECT_EQ(f.reported().size(), 2u);
}

TEST(ClipboardSync, skipsConcealedEmptyAndOversizedTextsOnce) {
    SyncFixture f;
    f.sync->start();
    f.settle();
    struct Case {
        std::optional<std::string> text;
        bool concealed;
        bool reported;
    };
    const Case cases[] = {
        {"password", true, false},
        {std::string(1'000'001, 'x'), false, false},
        {std::string(1'000'000, 'y'), false, true},
        {"", false, false},
        {std::nullopt, false, false},
        {"plain", false, true},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        f.clipboard->copyElsewhere(c.text, c.concealed);
        f.advance(0.7);
        expected += c.reported;
        EXPECT_EQ(f.reported().size(), expected) << c.text.value_or("(none)").substr(0, 10);
        // The change is recorded either way: later polls do not read again.
        const auto reads = f.clipboard->reads;
        f.advance(2.1);
        EXPECT_EQ(f.clipboard->reads, reads);
    }
}

TEST(ClipboardSync, startingTwiceKeepsOnePoll) {
    SyncFixture f;
    f.sync->start();
    f.sync->start();
    f.settle();
    EXPECT_EQ(f.main->pending(), 1u);
    f.sync->stop();
    f.settle();
    EXPECT_EQ(f.main->pending(), 0u);
}

TEST(ClipboardSync, saysOnceWhenThereIsNoClipboard) {
    SyncFixture f;
    f.clipboard->present = false;
    f.sync->start();
    f.sync->start();
    f.settle();
    EXPECT_EQ(f.link.lines(), std::vector<std::string>{"clipboard sharing is not available: no X display"});
    EXPECT_EQ(f.main->pending(), 0u);
}

TEST(ClipboardSync, aCopyAnswersOnceWithTheNewTextOrNone) {
    SyncFixture f;
    std::vector<std::optional<std::string>> answers;
    const auto collect = [&](std::optional<std::string> text) { answers.push_back(std::move(text)); };

    // Nothing copied: none after the 30th tick, and only once.
    f.main->async([&] { f.sync->copySelection([] {}, collect); });
    f.settle();
    f.advance(29 * 0.05);
    EXPECT_TRUE(answers.empty());
    f.advance(0.05);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
    f.advance(5);
    EXPECT_EQ(answers.size(), 1u);

    // The selection copied a moment later; the poll then keeps it to itself.
    f.sync->start();
    f.main->async([&] { f.sync->copySelection([&] { f.main->after(seconds(0.12), [&] { f.clipboard->copyElsewhere("sel"); }); }, collect); });
    f.advance(0.2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], "sel");
    f.advance(1.4);
    EXPECT_TRUE(f.reported().empty());

    // A password copied is never given.
    f.main->async([&] { f.sync->copySelection([&] { f.clipboard->copyElsewhere("pw", true); }, collect); });
    f.advance(0.1);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::nullopt);
}

TEST(ClipboardSync, choosesWhatTheStatusCarries) {
    std::string longText = "  \n";
    for (int i = 0; i < 5000; ++i) longText += (i % 2 ? "\xc3\xa9" : "a");
    std::string preview;
    for (int i = 0; i < 400; ++i) preview += (i % 2 ? "\xc3\xa9" : "a");
    struct Case {
        ClipboardSnapshot snapshot;
        bool whole;
        std::optional<std::string> carried;
    };
    const Case cases[] = {
        {{1, false, longText}, false, preview},
        {{1, false, longText}, true, longText},
        {{1, false, " word \n"}, false, "word"},
        {{1, true, std::nullopt}, true, std::nullopt},
        {{1, false, ""}, true, std::nullopt},
        {{1, false, std::string(1'000'001, 'z')}, true, std::nullopt},
        {{1, false, std::nullopt}, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardSync::statusText(c.snapshot, c.whole), c.carried);

    SyncFixture f;
    f.clipboard->copyElsewhere("status text");
    std::optional<std::string> got;
    f.sync->readForStatus(true, [&](std::optional<std::string> text) { got = std::move(text); });
    f.settle();
    EXPECT_EQ(got, "status text");
}

// The server that came back: the clipboard reconnects, and a streaming
// phone's sharing is started again, or stopped, as its request and the
// setting say; without a streaming phone nothing changes.
TEST(ClipboardSync, followsTheDisplayServerAsTheStreamingPhoneAsked) {
    struct Case {
        bool streaming;
        bool setting;
        bool asked;
        bool watching;
    };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {true, true, false, false},
        {false, true, true, true},  // as it was before the server went
    };
    for (const auto& c : cases) {
        SyncFixture f;
        f.sync->start();
        f.settle();
        f.link.current.streaming = c.streaming;
        f.link.current.settings.shareClipboard = c.setting;
        f.link.current.request = ClientInfo{};
        f.link.current.request->clipboard = c.asked;
        f.link.events().announce<events::DisplayServerBack>();
        EXPECT_EQ(f.clipboard->reconnects, 1);
        f.link.events().announce<events::DisplayServerReady>();
        f.settle();
        EXPECT_EQ(f.clipboard->watching, c.watching) << c.streaming << c.setting << c.asked;
    }
}

// The phone's Copy presses Control+C here (in a dry run the chord it asked
// for, said in the log) and answers with what was copied.
TEST(ClipboardSync, thePhonesCopyPressesTheChordAndAnswersThePhone) {
    for (const bool dryRun : {false, true}) {
        SyncFixture f;
        f.sync = ClipboardSync::make(f.engine, f.main, f.clipboard, f.injector, dryRun, f.link);
        auto phone = std::make_shared<vel::testing::FakeStreamTarget>();
        f.engine->async([&] { f.sync->copySelection(phone); });
        f.settle();
        EXPECT_EQ(f.injector.log()->events, keyChord({dryRun ? MacKeyCode::command : MacKeyCode::control}, MacKeyCode::c));
        EXPECT_EQ(f.link.lines(), dryRun ? std::vector<std::string>{"would copy (dry run)"} : std::vector<std::string>{});
        f.clipboard->copyElsewhere("selected");
        f.advance(0.05);
        ASSERT_EQ(phone->sent.size(), 1u);
        EXPECT_EQ(phone->sent[0].first, MessageType::clipboard);
        EXPECT_EQ(phone->sent[0].second, bytesOf("selected"));
    }
}
