/*
 * Sends key, media and text events to the demo desktop and checks the lock, the toasts, the typed
 * text, the levels and the revision count. A press is a whole chord with its modifiers held around
 * one key, so a revision that grows by one shows that the modifiers and the releases added
 * nothing. Several tests first move the pointer from its start at (820, 520) to reach a window or
 * a title bar. Tables of cases mostly share one desktop, so the state left by one row is the
 * starting point of the next.
 */
#include "tests/kit/demo/DemoFixture.hpp"

#include "kit/base/Graphemes.hpp"

namespace vel::testing {
namespace {

using DemoKeys = DemoFixture;

TEST_F(DemoKeys, modifiersAloneNeitherUnlockNorCount) {
    // The second pass locks before the revision is read, so the chord's own change is not counted.
    for (bool locked : {false, true}) {
        if (locked) lock();
        const auto before = desk->revision();
        for (std::uint16_t code = 54; code <= 63; ++code) {
            key(code, true);
            // Releasing the key at once leaves no modifier held for the next code or the locked
            // pass.
            key(code, false);
        }
        EXPECT_EQ(desk->revision(), before);
        EXPECT_EQ(desk->locked(), locked);
    }
}

TEST_F(DemoKeys, whileLockedOnlyADownUnlocksAndIsNotTyped) {
    lock();
    ASSERT_TRUE(desk->locked());
    const auto locked = desk->revision();
    key(K::a, false);
    button(false);
    send(InputEvent::Scroll{0, 5, ScrollPhase::changed});
    send(InputEvent::MoveBy{-20, 0});  // moves still apply
    send(InputEvent::ReleaseAll{});
    EXPECT_TRUE(desk->locked());
    EXPECT_EQ(desk->pointer(), (Point{800, 520}));
    // The pointer's move from 820 to 800 is the one change; the releases and the scroll add none.
    EXPECT_EQ(desk->revision(), locked + 1);

    struct Case {
        const char* name;
        std::function<void(DemoKeys&)> unlock;
    };
    // Whatever wakes the desktop is used up by it. The checks below would catch a typed letter, a
    // louder volume or a raised window, and the right button wakes it too although it does nothing
    // on an unlocked desktop.
    const std::vector<Case> cases{
        {"key", [](DemoKeys& t) { t.key(K::a, true); }},
        {"media", [](DemoKeys& t) { t.send(InputEvent::Media{MediaKey::volumeUp, true}); }},
        {"left button", [](DemoKeys& t) { t.button(true); }},
        {"right button", [](DemoKeys& t) { t.button(true, MouseButton::right); }},
        {"text", [](DemoKeys& t) { t.text("hello"); }},
    };
    for (const auto& c : cases) {
        if (!desk->locked()) lock();  // the chord's own Q would unlock
        // Read after any locking, so the difference below is the unlocking alone.
        const auto before = state();
        c.unlock(*this);
        const auto after = state();
        EXPECT_FALSE(after.locked) << c.name;
        EXPECT_EQ(after.revision, before.revision + 1) << c.name;
        EXPECT_EQ(after.text, "") << c.name;
        EXPECT_EQ(after.volume, 0.5) << c.name;
        EXPECT_EQ(after.front, 0) << c.name;
    }
}

TEST_F(DemoKeys, onlyControlCommandQLocksAndItEndsADrag) {
    press({K::command}, K::q);
    EXPECT_FALSE(desk->locked());
    EXPECT_EQ(toast(), "⌘ shortcuts go to your computer");
    // Control without command does not make a shortcut of this key, so the letter is typed.
    press({K::control}, K::q);
    EXPECT_FALSE(desk->locked());
    EXPECT_EQ(desk->text(), "q");

    send(InputEvent::MoveBy{0, -426});  // into window 0's title bar
    button(true);
    ASSERT_TRUE(state().dragging);
    // The mouse button is still down here: the lock itself has to end the drag, without waiting
    // for a release.
    lock();
    EXPECT_TRUE(desk->locked());
    EXPECT_FALSE(state().dragging);
}

TEST_F(DemoKeys, shortcutsToastTheirTextsByteForByte) {
    using M = std::vector<std::uint16_t>;
    const M cc{K::control, K::command}, cmd{K::command}, ctl{K::control}, none{};
    struct Case {
        M modifiers;
        std::uint16_t code;
        const char* toast;
    };
    // The same key can answer differently by modifier: D and F have their own texts with control
    // and command together, but get the general one with command alone. Undo, copy and the
    // vertical arrows accept control and command together as well as their shorter form. A command
    // chord without an entry falls back to the general text, and the right command key counts like
    // the left.
    const std::vector<Case> cases{
        {cc, K::d, "⌃⌘D  Look Up"},
        {cc, K::f, "⌃⌘F  Full screen"},
        {cc, K::z, "⌘Z  Undo"},
        {cmd, K::z, "⌘Z  Undo"},
        {cc, K::c, "⌘C  Copied"},
        {cmd, K::v, "⌘V  Pasted"},
        {cmd, K::equal, "⌘+  Zoom in"},
        {cc, K::minus, "\xE2\x8C\x98\xE2\x88\x92  Zoom out"},
        {cmd, K::tab, "⌘Tab  Switch apps"},
        {cc, K::space, "⌃⌘Space  Emoji & Symbols"},
        {cmd, K::space, "⌘Space  Spotlight"},
        {cc, K::downArrow, "⌃↓  App windows"},
        {cc, K::upArrow, "⌃↑  Mission Control"},
        {ctl, K::downArrow, "⌃↓  App windows"},
        {ctl, K::upArrow, "⌃↑  Mission Control"},
        {cc, K::x, "⌘ shortcuts go to your computer"},
        {cc, K::f11, "⌘ shortcuts go to your computer"},
        {cmd, K::d, "⌘ shortcuts go to your computer"},
        {cmd, K::f, "⌘ shortcuts go to your computer"},
        {cmd, K::leftArrow, "⌘ shortcuts go to your computer"},
        {cmd, K::f11, "⌘ shortcuts go to your computer"},
        {{K::rightCommand, K::option}, K::x, "⌘ shortcuts go to your computer"},
        {none, K::f11, "F11  Show desktop"},
        {ctl, K::f11, "F11  Show desktop"},
        {none, K::dictation, "Dictation"},
        {none, K::doNotDisturb, "Focus: Do Not Disturb"},
    };
    for (const auto& c : cases) {
        // Many rows share a text, so a toast left over from the row before is told apart by its
        // time.
        clock += 1;
        const auto before = desk->revision();
        press(c.modifiers, c.code);
        const auto s = state();
        // Stops the test when there is no toast, because the next lines read through it.
        ASSERT_TRUE(s.toast) << c.toast;
        EXPECT_EQ(s.toast->text, c.toast);
        EXPECT_EQ(s.toast->at, clock) << c.toast;
        EXPECT_EQ(s.revision, before + 1) << c.toast;
        // No row may type its character as well as toast.
        EXPECT_EQ(s.text, "") << c.toast;
    }
}

TEST_F(DemoKeys, keysWithNothingToDoChangeNothing) {
    using M = std::vector<std::uint16_t>;
    // Horizontal arrows need control to switch desktops, so alone or with option they do nothing.
    // The last two codes of the third row have no action at all. No case raises a toast, so the
    // shared desktop must stay without one to the end.
    const std::vector<std::pair<M, std::uint16_t>> cases{
        {{}, K::leftArrow}, {{}, K::rightArrow}, {{}, K::upArrow}, {{}, K::downArrow},
        {{}, K::home},      {{}, K::end},        {{}, K::pageUp},  {{}, K::pageDown},
        {{K::control}, K::home}, {{}, K::f1},    {{}, 64},         {{}, 0xFFFF},
        {{K::option}, K::leftArrow},
    };
    for (const auto& [modifiers, code] : cases) {
        const auto before = state();
        press(modifiers, code);
        const auto after = state();
        EXPECT_EQ(after.revision, before.revision) << code;
        EXPECT_FALSE(after.toast) << code;
        EXPECT_EQ(after.space, 0) << code;
        EXPECT_EQ(after.text, "") << code;
    }
}

TEST_F(DemoKeys, typingKeysFollowTheUSLayout) {
    // One key after another builds the expected text: h, I, an exclamation mark, a line break,
    // four spaces for tab, a, b, a quote, a grave accent and a space. With code mode off, return
    // adds no indentation.
    press(K::h);
    press({K::shift}, K::i);
    press({K::rightShift}, K::one);
    press(K::returnKey);
    press(K::tab);
    press({K::option}, K::a);   // option is ignored
    press({K::control}, K::b);  // control alone still types
    press({K::shift}, K::quote);
    press(K::grave);
    press({K::shift}, K::space);
    EXPECT_EQ(desk->text(), "hI!\n    ab\"` ");

    EXPECT_EQ(DemoDesktop::character(K::backslash, true), "|");
    EXPECT_EQ(DemoDesktop::character(K::minus, true), "_");
    EXPECT_EQ(DemoDesktop::character(K::zero, false), "0");
    // Keys that type nothing give no value, not an empty string.
    EXPECT_EQ(DemoDesktop::character(K::isoSection, false), std::nullopt);
    EXPECT_EQ(DemoDesktop::character(K::escape, true), std::nullopt);
}

TEST_F(DemoKeys, typingBringsTheTextWindowForwardAndStampsTheEdit) {
    // Lands on (1020, 520), inside window 1, which spans 932.8 to 1262.8 across. The click puts it
    // in front, so that typing has something to change back.
    send(InputEvent::MoveBy{200, 0});  // over window 1
    button(true);
    button(false);
    ASSERT_EQ(state().front, 1);
    clock = 130;
    const auto before = desk->revision();
    text("héllo wörld");
    const auto s = state();
    EXPECT_EQ(s.text, "héllo wörld");
    EXPECT_EQ(s.front, 0);
    EXPECT_EQ(s.lastEdit, 130);
    // One text event is one change, however many characters it holds and even though it also
    // raises window 0.
    EXPECT_EQ(s.revision, before + 1);
}

TEST_F(DemoKeys, selectAllThenTypeDeleteOrEscape) {
    // Both chords must select and clear alike. Each pass ends with an empty text, so the second
    // one starts like the first.
    for (const auto& modifiers : {std::vector<std::uint16_t>{K::command}, {K::control, K::command}}) {
        text("draft");
        press(modifiers, K::a);
        EXPECT_TRUE(state().selectedAll);
        // The letter replaces the selected text instead of being added to it.
        press(K::x);
        EXPECT_EQ(desk->text(), "x");
        EXPECT_FALSE(state().selectedAll);

        press(modifiers, K::a);
        press(K::deleteKey);
        EXPECT_EQ(desk->text(), "");
        EXPECT_FALSE(state().selectedAll);

        text("keep");
        press(modifiers, K::a);
        const auto before = desk->revision();
        // Dropping the selection counts as a change but leaves the text alone, so the exclamation
        // mark below is appended to it.
        press(K::escape);
        EXPECT_FALSE(state().selectedAll);
        EXPECT_EQ(desk->revision(), before + 1);
        text("!");
        EXPECT_EQ(desk->text(), "keep!");

        press(modifiers, K::deleteKey);  // clears without a selection
        EXPECT_EQ(desk->text(), "");
    }
}

TEST_F(DemoKeys, deleteRemovesWholeCharactersAndCountsEvenWhenEmpty) {
    // Three visible characters in five code points: a letter, a thumb with its skin tone, and an e
    // with a combining accent. Three deletions must empty the text.
    text("a👍🏽e\u0301");
    press(K::deleteKey);
    EXPECT_EQ(desk->text(), "a👍🏽");
    // Forward delete also removes the last character, as typing happens at the end of the text.
    press(K::forwardDelete);
    EXPECT_EQ(desk->text(), "a");
    press(K::deleteKey);
    EXPECT_EQ(desk->text(), "");

    send(InputEvent::MoveBy{200, 0});
    button(true);
    button(false);
    ASSERT_EQ(state().front, 1);
    clock = 140;
    const auto before = desk->revision();
    // There is nothing left to remove, yet the key still raises window 0, stamps the edit and
    // counts once.
    press(K::deleteKey);
    const auto s = state();
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.front, 0);
    EXPECT_EQ(s.lastEdit, 140);
    EXPECT_EQ(s.revision, before + 1);
}

// Characters are what a person sees: a code-point or byte count would cut
// these texts earlier, or elsewhere.
TEST_F(DemoKeys, pastFourThousandCharactersTheLastThreeThousandStay) {
    // One unit is a single code point; the others join two into one visible character by a skin
    // tone, a combining accent or a pair of regional indicators.
    for (const std::string unit : {"a", "👍🏽", "e\u0301", "🇸🇪"}) {
        std::string many;
        for (int i = 0; i < 4000; ++i) many += unit;
        // Clears what the previous unit left, which would otherwise count towards the limit.
        press({K::command}, K::deleteKey);
        text(many);
        EXPECT_EQ(desk->text(), many) << unit;
        // Exactly 4000 characters are kept whole. This one makes 4001, so the cut leaves the last
        // 2999 of them plus the z, 3000 in all.
        press(K::z);
        EXPECT_EQ(graphemeCount(desk->text()), 3000u) << unit;
        EXPECT_EQ(desk->text(), graphemeSuffix(many, 2999) + "z") << unit;

        // 3000 characters are there already and 8000 arrive, and the last 3000 of the 11000
        // remain.
        text(many + many);  // one big paste is cut the same way
        EXPECT_EQ(desk->text(), graphemeSuffix(many, 3000)) << unit;
    }
}

TEST_F(DemoKeys, mediaKeysMoveTheirLevelsWithinRange) {
    // Reads through the indicator without a check, so a media key has to come first.
    const auto hud = [&] { return *state().hud; };
    // A step is one sixteenth, so sixteen of them cross the whole range from any starting level.
    // Brightness stops at 0.1 instead of 0, and one step up from there gives 0.1 + 0.0625 =
    // 0.1625.
    for (int i = 0; i < 16; ++i) media(MediaKey::brightnessDown);
    EXPECT_EQ(state().brightness, 0.1);
    EXPECT_EQ(hud().kind, DemoDesktop::HUDKind::brightness);
    EXPECT_EQ(hud().level, 0.1);
    media(MediaKey::brightnessUp);
    EXPECT_DOUBLE_EQ(state().brightness, 0.1625);
    for (int i = 0; i < 20; ++i) media(MediaKey::brightnessUp);
    EXPECT_EQ(state().brightness, 1.0);

    // Volume starts at 0.5, and eight steps of 0.0625 bring it to exactly 0.
    for (int i = 0; i < 8; ++i) media(MediaKey::volumeDown);
    EXPECT_EQ(state().volume, 0.0);
    clock = 150;
    const auto before = desk->revision();
    // At the end of the range the level cannot move, but the indicator is shown afresh with the
    // new time and the press counts.
    media(MediaKey::volumeDown);
    EXPECT_EQ(state().volume, 0.0);
    EXPECT_EQ(hud(), (DemoDesktop::HUD{DemoDesktop::HUDKind::volume, 0.0, 150}));
    EXPECT_EQ(desk->revision(), before + 1);

    media(MediaKey::mute);
    EXPECT_EQ(hud(), (DemoDesktop::HUD{DemoDesktop::HUDKind::muted, 0.0, 150}));
    EXPECT_EQ(state().volume, 0.0);
    for (int i = 0; i < 20; ++i) media(MediaKey::volumeUp);
    EXPECT_EQ(state().volume, 1.0);
    media(MediaKey::keyboardLightDown);
    EXPECT_EQ(hud(), (DemoDesktop::HUD{DemoDesktop::HUDKind::keyboardLight, 0.6, 150}));

    const std::vector<std::pair<MediaKey, const char*>> toasts{
        {MediaKey::playPause, "Play / Pause"}, {MediaKey::next, "Next track"}, {MediaKey::previous, "Previous track"}};
    for (const auto& [k, expected] : toasts) {
        const auto revision = desk->revision();
        media(k);
        EXPECT_EQ(toast(), expected);
        // The helper sends a press and a release, and just the press counts.
        EXPECT_EQ(desk->revision(), revision + 1);
    }
    const auto revision = desk->revision();
    send(InputEvent::Media{MediaKey::volumeUp, false});
    EXPECT_EQ(desk->revision(), revision);
}

TEST_F(DemoKeys, releaseAllForgetsHeldModifiersAndTheDrag) {
    key(K::command, true);
    key(K::shift, true);
    send(InputEvent::MoveBy{0, -426});
    button(true);
    ASSERT_TRUE(state().dragging);
    const auto before = desk->revision();
    // Lets go of everything without a new revision, although a drag was under way.
    send(InputEvent::ReleaseAll{});
    const auto s = state();
    EXPECT_FALSE(s.command || s.shift || s.control || s.option);
    EXPECT_FALSE(s.dragging);
    EXPECT_EQ(s.revision, before);
    // A command still held would select all and a shift still held would give a capital, so a
    // plain a shows that both are gone.
    press(K::a);
    EXPECT_EQ(desk->text(), "a");
}

TEST_F(DemoKeys, wordsGoThroughTheTranslationHookAndShortcutsDoNot) {
    VelText::translate = [](const std::string& t) { return "<" + t + ">"; };
    // The first desktop was built before the hook was set, so its hint did not pass through it.
    // Toasts ask the hook when they are raised.
    rebuild();
    EXPECT_EQ(desk->lockHint, "<Demo: press any key to unlock>");
    press(K::f11);
    EXPECT_EQ(toast(), "<F11  Show desktop>");
    press({K::control}, K::leftArrow);
    EXPECT_EQ(toast(), "<Already on Desktop 1>");
    media(MediaKey::next);
    EXPECT_EQ(toast(), "<Next track>");
    // Texts that begin with the command sign stay as they are, the general one included.
    press({K::command}, K::c);
    EXPECT_EQ(toast(), "⌘C  Copied");
    press({K::command}, K::k);
    EXPECT_EQ(toast(), "⌘ shortcuts go to your computer");
}

}  // namespace
}  // namespace vel::testing
