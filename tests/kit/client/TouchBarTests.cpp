/*
 * Checks which items TouchBar offers for the front application's identifier and which input events
 * each one carries. appItems picks the application's own items, and items adds play/pause, unless
 * the application brings its own, and then the two volume items of the control strip. The expected
 * lists are put together the same way by the helpers here. Since the items are built once per
 * process, the test of their translation needs a process of its own.
 */
#include "kit/client/TouchBar.hpp"

#include "kit/base/VelText.hpp"
#include "kit/keyboard/KeyChord.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vel;

namespace {

// Reduces items to their titles, so one comparison checks both choice and order and a failure
// prints readable names.
std::vector<std::string> titles(const std::vector<TouchBarItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

// Down comes before up, and the events are compared in order, so a reversed pair would not match.
std::vector<InputEvent> mediaPress(MediaKey key) {
    return {InputEvent::Media{key, true}, InputEvent::Media{key, false}};
}

const std::vector<std::string> ending{"Play or pause", "Volume down", "Volume up"};

// Passing false leaves out the first entry of the ending, for an application with its own
// play/pause. Previous, Play or pause and Next then gain only the two volume titles, which makes
// five.
std::vector<std::string> endingWith(std::vector<std::string> front, bool playPause = true) {
    front.insert(front.end(), ending.begin() + (playPause ? 0 : 1), ending.end());
    return front;
}

const std::vector<std::string> defaults{"Undo", "Redo", "Copy", "Paste", "Emoji"};
const std::vector<std::string> finder{"Back", "New folder", "Quick Look", "Get info", "Move to Trash"};
const std::vector<std::string> mail{"New message", "Reply", "Reply all", "Forward", "Archive"};
const std::vector<std::string> editing{"Bold", "Italic", "Underline", "Undo", "Redo"};

TEST(TouchBar, picksTheFrontApplicationsItems) {
    EXPECT_EQ(titles(TouchBar::items(std::nullopt)), endingWith(defaults));
    EXPECT_EQ(titles(TouchBar::items("com.spotify.client")), endingWith({"Previous", "Play or pause", "Next"}, false));
    // Letter case in the identifier makes no difference.
    EXPECT_EQ(titles(TouchBar::items("COM.Apple.FINDER")), endingWith(finder));
    // An entry also covers longer identifiers, but only where a full stop follows it:
    // com.apple.mail.word counts as mail and com.apple.mailword does not. An identifier shorter
    // than an entry, such as com.apple, falls back to the defaults.
    EXPECT_EQ(titles(TouchBar::appItems("com.apple.mail.word")), mail);
    EXPECT_EQ(titles(TouchBar::appItems("com.apple.mailword")), defaults);
    EXPECT_EQ(titles(TouchBar::appItems("com.apple.mail.")), mail);
    EXPECT_EQ(titles(TouchBar::appItems("com.apple")), defaults);
    EXPECT_EQ(titles(TouchBar::appItems("")), defaults);
    // The same full stop rule holds for the demo identifiers, so demonstration is not taken for
    // demo.
    EXPECT_EQ(titles(TouchBar::appItems("velmora.demo.writer")), editing);
    EXPECT_EQ(titles(TouchBar::appItems("velmora.demo")), editing);
    EXPECT_EQ(titles(TouchBar::appItems("velmora.demonstration")), defaults);
}

TEST(TouchBar, everyStripOffersPlayPauseOnceAndEndsWithVolume) {
    // One identifier of each entry, with the first title it gives.
    const std::pair<const char*, const char*> apps[] = {
        {"company.thebrowser.Browser", "Back"},    {"com.colliderli.iina", "Previous"},
        {"com.apple.iWork.Keynote", "Play slideshow"}, {"com.microsoft.Powerpoint", "Play slideshow"},
        {"com.apple.finder", "Back"},              {"com.microsoft.Outlook", "New message"},
        {"md.obsidian", "Bold"},                   {"com.apple.dt.Xcode", "Run"},
        {"dev.zed.Zed", "Command palette"},        {"com.mitchellh.ghostty", "New tab"},
        {"us.zoom.xos", "Mute or unmute"},         {"com.hnc.Discord", "Emoji"},
        {"org.example.unknown", "Undo"},
    };
    for (const auto& [id, first] : apps) {
        SCOPED_TRACE(id);
        const auto strip = TouchBar::items(std::string(id));
        // The checks below index back from the end, and on a shorter strip the unsigned
        // subtraction could wrap. A failed ASSERT leaves the whole test, so the remaining
        // applications are then not tried.
        ASSERT_GE(strip.size(), 4u);
        // Five items of the application plus play/pause and two volume items make eight.
        EXPECT_LE(strip.size(), 8u);
        EXPECT_LE(TouchBar::appItems(std::string(id)).size(), TouchBar::maxAppItems);
        EXPECT_EQ(strip.front().title, first);
        // A music player's own play/pause stands in for the added one.
        if (std::string_view(first) != "Previous") {
            // The added item sits just before the two volume items, hence third from the end.
            EXPECT_EQ(strip[strip.size() - 3].events, mediaPress(MediaKey::playPause));
        }
        EXPECT_EQ(strip[strip.size() - 2], TouchBar::controlStrip()[0]);
        EXPECT_EQ(strip.back(), TouchBar::controlStrip()[1]);
        // Counting by events instead of by title also catches a second play/pause under another
        // name.
        EXPECT_EQ(std::count_if(strip.begin(), strip.end(),
                                [](const TouchBarItem& item) {
                                    return item.events == mediaPress(MediaKey::playPause);
                                }),
                  1);
    }
}

TEST(TouchBar, itemsCarryTheirSymbolsCaptionsAndChords) {
    const auto browser = TouchBar::appItems("com.google.chrome");
    ASSERT_EQ(browser.size(), 5u);
    EXPECT_EQ(browser[0].symbol, "chevron.left");
    // The label is separate from the title and may be empty, while a long title can have a shorter
    // label, as the address item below does.
    EXPECT_EQ(browser[0].label, "");
    EXPECT_EQ(browser[0].events, keyChord({55}, 33));
    EXPECT_EQ(browser[2].label, "Reload");
    EXPECT_EQ(browser[3].title, "Search or enter address");
    EXPECT_EQ(browser[3].label, "Address");

    const auto defaultItems = TouchBar::appItems(std::nullopt);
    EXPECT_EQ(defaultItems[1].events, keyChord({56, 55}, 6));
    EXPECT_EQ(defaultItems[4].events, keyChord({59, 55}, 49));

    const auto terminal = TouchBar::appItems("com.apple.Terminal");
    ASSERT_EQ(terminal.size(), 5u);
    EXPECT_EQ(terminal[2].events, keyChord({59}, 8));
    EXPECT_EQ(terminal[2].label, "Stop");
    // A press of a single key is its down and up.
    EXPECT_EQ(terminal[4].events, (std::vector<InputEvent>{InputEvent::Key{48, true}, InputEvent::Key{48, false}}));

    const auto keynote = TouchBar::appItems("com.apple.iwork.keynote");
    ASSERT_EQ(keynote.size(), 4u);
    EXPECT_EQ(keynote[0].events, keyChord({58, 55}, 35));
    EXPECT_EQ(TouchBar::appItems("com.todesktop.230313mzl4w4u92")[3].events, keyChord({59}, 50));

    EXPECT_EQ(TouchBar::controlStrip()[0].symbol, "speaker.wave.1.fill");
    EXPECT_EQ(TouchBar::controlStrip()[0].events, mediaPress(MediaKey::volumeDown));
    // These items send no input themselves, so whoever shows them has to act on the press. Taking
    // their addresses works because the functions return references to lasting objects.
    for (const auto* item : {&TouchBar::dictate(), &TouchBar::stopDictating(), &TouchBar::hideKeys()}) {
        EXPECT_TRUE(item->events.empty());
        EXPECT_EQ(item->label, item->title);
    }
    EXPECT_EQ(TouchBar::hideKeys().symbol, "keyboard.chevron.compact.down");
}

// The items are built once per process, so this runs in a fresh one.
TEST(TouchBarDeathTest, textsAreTranslatedWhenFirstBuilt) {
    // The threadsafe style starts the test program anew for the child and runs only this test
    // there, so no earlier test has built the items. A plain fork would inherit items that are
    // already built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, which reports through its exit code, so the replaced translator
    // never reaches the other tests. The first call builds with a translator that adds brackets,
    // the second runs under one that changes nothing. Equal results show that texts are translated
    // at building and then kept. An empty label has to stay empty.
    EXPECT_EXIT(
        {
            VelText::translate = [](const std::string& text) { return text.empty() ? text : "[" + text + "]"; };
            const auto first = TouchBar::items("com.google.chrome");
            VelText::translate = [](const std::string& text) { return text; };
            const auto later = TouchBar::items("com.google.chrome");
            const bool ok = first == later && first[0].title == "[Back]" && first[0].label.empty() &&
                            first[3].label == "[Address]" && first[2].label == "[Reload]" &&
                            first.back().title == "[Volume up]" && TouchBar::dictate().title == "[Dictate]";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
