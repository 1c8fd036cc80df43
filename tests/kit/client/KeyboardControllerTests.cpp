/*
 * Drives the controller with scripts of timed key touches and compares what it sends to the Mac,
 * and which keys it draws lit, after each step. The helpers at the top look up real keys in the
 * ANSI layout, write events as short text and wrap a controller with a clock set by hand. play()
 * runs a script on a fresh keyboard or on a given one, which lets a test change the controller
 * between two scripts. The tests then cover latching and locking of modifiers, caps lock, the fn
 * layer, dictation, state change callbacks, repeated presses and reset.
 */
#include "kit/client/KeyboardController.hpp"

#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace vel;

namespace {

namespace Code = MacKeyCode;

const KeyboardLayout& mac() { return KeyboardLayout::mac(KeyboardShape::ansi); }

// Returns a copy of the first key in layout order that passes the test. If none does, a failure is
// recorded and an empty KeySpec comes back, so the end iterator is not dereferenced.
KeySpec keyWith(const std::function<bool(const KeySpec&)>& test) {
    const auto& keys = mac().keys;
    const auto found = std::find_if(keys.begin(), keys.end(), test);
    EXPECT_NE(found, keys.end());
    return found == keys.end() ? KeySpec{} : *found;
}
KeySpec key(std::uint16_t code) {
    return keyWith([&](const KeySpec& k) { return k.keyCode() == code; });
}
// Finds a key by the type of its action, for keys such as fn that the scripts do not look up by
// code.
template <typename Action>
KeySpec keyOf() {
    return keyWith([](const KeySpec& k) { return std::holds_alternative<Action>(k.action); });
}
KeySpec mediaKey(MediaKey m) {
    return keyWith([&](const KeySpec& k) {
        // get_if gives null when the action is of another type, so the check before media->key is
        // needed.
        const auto* media = std::get_if<KeySpec::Media>(&k.action);
        return media && media->key == m;
    });
}
KeySpec fKey(int n) {
    // An absent subLabel compares unequal to any string, so keys without one are passed over.
    return keyWith([&](const KeySpec& k) { return k.subLabel == "F" + std::to_string(n); });
}

// Events written short: "56+" key 56 down, "0-" key 0 up, "m16+" media 16 down.
std::string written(const std::vector<InputEvent>& events) {
    std::ostringstream out;
    for (const auto& event : events) {
        // Nothing has been written before the first event, so the position is 0 and no leading
        // space appears.
        if (out.tellp() > 0) out << ' ';
        // as() yields a pointer that tests false for the other event type, so an event prints in
        // one of the two forms.
        if (const auto* k = event.as<InputEvent::Key>()) out << k->code << (k->down ? '+' : '-');
        if (const auto* m = event.as<InputEvent::Media>())
            out << 'm' << static_cast<int>(m->key) << (m->down ? '+' : '-');
    }
    return out.str();
}

// A controller on a clock the script sets, with every event and state change recorded.
struct Keyboard {
    // Declared before controller, so that the list its callback appends to already exists when the
    // controller is built. The callbacks capture this, so the object has to stay where it is, and
    // play() takes it by reference.
    std::vector<InputEvent> events;
    int stateChanges = 0;
    double clock = 0;
    KeyboardController controller{[this](const InputEvent& e) { events.push_back(e); }};

    Keyboard() {
        controller.now = [this] { return clock; };
        controller.onStateChange = [this] { ++stateChanges; };
    }
    // Empties the list as well, so each step is compared with its own events and not with those of
    // earlier steps.
    std::string take() {
        auto text = written(events);
        events.clear();
        return text;
    }
    // The ids of every key of the layout drawn lit.
    std::vector<std::int64_t> lit() const {
        // The ids come out in layout order and are not sorted here, while play() sorts the
        // expected ones. With several keys lit the two lists match only as long as ids rise in
        // layout order.
        std::vector<std::int64_t> ids;
        for (const auto& k : mac().keys)
            if (controller.isHighlighted(k)) ids.push_back(k.id);
        return ids;
    }
};

enum Touch { press, release };

// One touch and what must follow from it. Leaving out lit is a check too: it demands that no key
// is lit afterwards.
struct Step {
    Touch touch;
    KeySpec key;
    double time;
    std::string events;           // what the Mac receives
    std::vector<KeySpec> lit = {};  // drawn lit afterwards
};

// Runs the script on the given keyboard, which keeps its latches, locks and clock from earlier
// scripts.
void play(Keyboard& keyboard, const std::vector<Step>& script) {
    int line = 0;
    for (const auto& step : script) {
        ++line;
        // Adds the step number and key to any failure below, as all steps share the same two
        // checks. Keys without a label show their subLabel instead.
        SCOPED_TRACE("step " + std::to_string(line) + (step.touch == press ? ": press " : ": release ") +
                     (step.key.label.empty() ? step.key.subLabel.value_or("") : step.key.label));
        // The clock has to move before the touch, because the controller reads the time through
        // now while it handles it.
        keyboard.clock = step.time;
        if (step.touch == press) keyboard.controller.press(step.key);
        else keyboard.controller.release(step.key);
        EXPECT_EQ(keyboard.take(), step.events);
        std::vector<std::int64_t> lit;
        for (const auto& k : step.lit) lit.push_back(k.id);
        std::sort(lit.begin(), lit.end());
        EXPECT_EQ(keyboard.lit(), lit);
    }
}

// Starts from a new controller, so scripts run this way do not affect each other.
void play(const std::vector<Step>& script) {
    Keyboard keyboard;
    play(keyboard, script);
}

const auto shift = key(Code::shift), rightShift = key(Code::rightShift), command = key(Code::command),
           option = key(Code::option), a = key(Code::a), b = key(Code::b), c = key(Code::c), one = key(Code::one),
           left = key(Code::leftArrow), up = key(Code::upArrow), deleteKey = key(Code::deleteKey),
           f = key(Code::f), e = key(Code::e);
const auto fn = keyOf<KeySpec::Fn>(), capsLock = keyOf<KeySpec::CapsLock>(), touchID = keyOf<KeySpec::TouchID>(),
           dictation = keyOf<KeySpec::Dictation>(), playPause = mediaKey(MediaKey::playPause),
           missionControl = fKey(3);

// Releasing an unused Shift sends nothing: 56 stays down on the Mac until the next key has gone
// up, which gives "0- 56-" in that order. The second letter shows that the latch served one key.
TEST(KeyboardController, tappedShiftActsOnTheNextKeyOnly) {
    play({
        {press, shift, 0, "56+", {shift}},
        {release, shift, 0.1, "", {shift}},
        {press, a, 1, "0+", {shift}},
        {release, a, 1.1, "0- 56-"},
        {press, b, 2, "11+"},
        {release, b, 2.1, "11-"},
    });
}

// The window runs from the release of the first tap to the second press. In the first script those
// are 0.3499 s apart, although the first press was 0.4499 s earlier. The second script releases at
// 0.25, which is exact in binary, so the difference comes out as exactly 0.35 and tests the limit
// itself.
TEST(KeyboardController, doubleTappedShiftLocksWithinTheWindow) {
    play({
        {press, shift, 0, "56+", {shift}},
        {release, shift, 0.1, "", {shift}},
        {press, shift, 0.1 + 0.3499, "", {shift}},  // inside the window: locked, nothing sent
        {release, shift, 0.5, "", {shift}},
        {press, a, 1, "0+", {shift}},
        {release, a, 1.1, "0-", {shift}},
        {press, b, 2, "11+", {shift}},
        {release, b, 2.1, "11-", {shift}},
        {press, shift, 3, "56-"},
        {release, shift, 3.1, ""},
        {press, a, 4, "0+"},
        {release, a, 4.1, "0-"},
    });
    // At exactly 0.35 s the second tap is too late: it lets go.
    play({
        {press, shift, 0, "56+", {shift}},
        {release, shift, 0.25, "", {shift}},
        {press, shift, 0.25 + 0.35, "56-"},
        {release, shift, 0.7, ""},
        {press, a, 1, "0+"},
        {release, a, 1.1, "0-"},
    });
    // Half a second after the release the second tap is well outside the window, so it ends the
    // latch instead of locking it.
    play({
        {press, shift, 0, "56+", {shift}},
        {release, shift, 0.1, "", {shift}},
        {press, shift, 0.6, "56-"},
        {release, shift, 0.7, ""},
    });
}

// What a modifier does on release depends on whether a key was pressed while it was held. If one
// was, it goes up with the finger; if not, it latches. In the last script both happen at once: C
// ends the latched Option with "58-", while Command stays down until its own key is released.
TEST(KeyboardController, heldModifiersGoUpWithTheirKeyOnceUsed) {
    play({
        {press, command, 0, "55+", {command}},
        {press, c, 0.1, "8+", {command}},
        {release, c, 0.2, "8-", {command}},
        {release, command, 0.3, "55-"},
    });
    // Two modifiers held together and let go unused both latch.
    play({
        {press, command, 0, "55+", {command}},
        {press, shift, 0.1, "56+", {command, shift}},
        {release, shift, 0.2, "", {command, shift}},
        {release, command, 0.3, "", {command, shift}},
        {press, c, 1, "8+", {command, shift}},
        {release, c, 1.1, "8- 55- 56-"},
    });
    // A latched modifier does not go up before the key that uses it.
    play({
        {press, option, 0, "58+", {option}},
        {release, option, 0.1, "", {option}},
        {press, command, 0.2, "55+", {option, command}},
        {press, c, 0.3, "8+", {option, command}},
        {release, c, 0.4, "8- 58-", {command}},
        {release, command, 0.5, "55-"},
    });
}

// Caps lock itself sends nothing to the Mac. The controller remembers it and wraps a letter in
// Shift, "56+ 0+" and then "0- 56-", while a digit goes out bare. With a Shift already down the
// letter goes out alone, since an extra "56-" after it would lift the Shift the user is holding or
// has locked.
TEST(KeyboardController, capsLockAddsShiftToLettersOnly) {
    play({
        {press, capsLock, 0, "", {capsLock}},
        {release, capsLock, 0.1, "", {capsLock}},
        {press, a, 1, "56+ 0+", {capsLock}},
        {release, a, 1.1, "0- 56-", {capsLock}},
        {press, one, 2, "18+", {capsLock}},
        {release, one, 2.1, "18-", {capsLock}},
        {press, rightShift, 3, "60+", {capsLock, rightShift}},
        {press, a, 3.1, "0+", {capsLock, rightShift}},
        {release, a, 3.2, "0-", {capsLock, rightShift}},
        {release, rightShift, 3.3, "60-", {capsLock}},
        // Latched or locked, the Mac already has Shift down: no second one.
        {press, shift, 4, "56+", {capsLock, shift}},
        {release, shift, 4.1, "", {capsLock, shift}},
        {press, b, 5, "11+", {capsLock, shift}},
        {release, b, 5.1, "11- 56-", {capsLock}},
        {press, shift, 6, "56+", {capsLock, shift}},
        {release, shift, 6.1, "", {capsLock, shift}},
        {press, shift, 6.2, "", {capsLock, shift}},
        {release, shift, 6.3, "", {capsLock, shift}},
        {press, b, 7, "11+", {capsLock, shift}},
        {release, b, 7.1, "11-", {capsLock, shift}},
        {press, one, 7.2, "18+", {capsLock, shift}},
        {release, one, 7.3, "18-", {capsLock, shift}},
        {press, capsLock, 8, "", {shift}},
        {release, capsLock, 8.1, "", {shift}},
    });
}

// The controller handles fn itself and sends no event for it. While it is active, left arrow goes
// out as 115 instead of 123, up as 116 instead of 126 and delete as 117. Some letters become
// chords: F sends 59, 55 and 3 down, and its release lifts them in reverse order. Like Shift, fn
// latches if released unused and then serves one key.
TEST(KeyboardController, fnLayerRemapsKeysForOneKeyOrWhileHeld) {
    play({
        {press, fn, 0, "", {fn}},
        {press, left, 0.1, "115+", {fn}},
        {release, left, 0.2, "115-", {fn}},
        {press, deleteKey, 0.3, "117+", {fn}},
        {release, deleteKey, 0.4, "117-", {fn}},
        {release, fn, 0.5, ""},  // used: not latched
        {press, left, 1, "123+"},
        {release, left, 1.1, "123-"},
        {press, fn, 2, "", {fn}},
        {release, fn, 2.1, "", {fn}},
        {press, up, 3, "116+", {fn}},
        {release, up, 3.1, "116-"},
        {press, up, 4, "126+"},
        {release, up, 4.1, "126-"},
        // A latched fn tapped again turns off, and its release is ignored.
        {press, fn, 5, "", {fn}},
        {release, fn, 5.1, "", {fn}},
        {press, fn, 5.2, ""},
        {release, fn, 5.3, ""},
        {press, fn, 6, "", {fn}},
        {press, f, 6.1, "59+ 55+ 3+", {fn}},
        {release, f, 6.2, "3- 55- 59-", {fn}},
        {press, e, 6.3, "59+ 55+ 49+", {fn}},
        {release, e, 6.4, "49- 55- 59-", {fn}},
        {release, fn, 6.5, ""},
    });
}

// Without fn the top row sends its special action: a media event, a chord or a single key. With fn
// held, play/pause sends 100, the third key 99 and dictation 96. Touch ID sends the same chord in
// both cases. Each release has to undo what its own press sent, so "99+" is followed by "99-" and
// not by the keys of the plain action.
TEST(KeyboardController, functionRowSendsItsActionOrOnFnItsKey) {
    play({
        {press, playPause, 0, "m16+"},
        {release, playPause, 0.1, "m16-"},
        {press, missionControl, 0.2, "59+ 126+"},
        {release, missionControl, 0.3, "126- 59-"},
        {press, dictation, 0.4, "176+"},  // nobody takes dictation: its key goes to the Mac
        {release, dictation, 0.5, "176-"},
        {press, touchID, 0.6, "59+ 55+ 12+"},
        {release, touchID, 0.7, "12- 55- 59-"},
        {press, fn, 1, "", {fn}},
        {press, playPause, 1.1, "100+", {fn}},
        {release, playPause, 1.2, "100-", {fn}},
        {press, missionControl, 1.3, "99+", {fn}},
        {release, missionControl, 1.4, "99-", {fn}},
        {press, dictation, 1.5, "96+", {fn}},
        {release, dictation, 1.6, "96-", {fn}},
        {press, touchID, 1.7, "59+ 55+ 12+", {fn}},
        {release, touchID, 1.8, "12- 55- 59-", {fn}},
        {release, fn, 2, ""},
    });
}

TEST(KeyboardController, dictationKeyCanBeThePhones) {
    Keyboard keyboard;
    int dictations = 0;
    // With a callback set, the plain dictation key calls it and sends no key event. With fn held
    // the key still sends 96 and the callback stays quiet, which is why the count ends at 2 after
    // three presses.
    keyboard.controller.onDictation = [&] { ++dictations; };
    // There is no key here whose release could end the latch, so the latched Shift goes up on the
    // press.
    play(keyboard, {
                       {press, shift, 0, "56+", {shift}},
                       {release, shift, 0.1, "", {shift}},
                       {press, dictation, 1, "56-"},  // the callback only, and the latch lets go
                       {release, dictation, 1.1, ""},
                   });
    EXPECT_EQ(dictations, 1);
    // A modifier held over dictation counts as used.
    play(keyboard, {
                       {press, command, 2, "55+", {command}},
                       {press, dictation, 2.1, "", {command}},
                       {release, dictation, 2.2, "", {command}},
                       {release, command, 2.3, "55-"},
                       {press, fn, 3, "", {fn}},
                       {press, dictation, 3.1, "96+", {fn}},
                       {release, dictation, 3.2, "96-", {fn}},
                       {release, fn, 3.3, ""},
                   });
    EXPECT_EQ(dictations, 2);
    // Taken as a baseline because the scripts above have already caused changes. Of the three
    // calls below, the second sets the value already in force and must not notify, so the total
    // rises by two.
    const int changes = keyboard.stateChanges;
    keyboard.controller.setDictationActive(true);
    keyboard.controller.setDictationActive(true);
    // The dictation key is lit by this flag, which is set from outside, and not by touches.
    EXPECT_TRUE(keyboard.controller.isHighlighted(dictation));
    keyboard.controller.setDictationActive(false);
    EXPECT_EQ(keyboard.stateChanges, changes + 2);
}

// A notification means the lit keys may have changed, not that they did: releasing an unused Shift
// counts as one although the key stays lit.
TEST(KeyboardController, tellsOfStateChangesWhereTheLitKeysMayChange) {
    Keyboard keyboard;
    auto& k = keyboard.controller;
    // Measures the difference around a single touch, so each line below stands by itself even
    // though the keyboard carries its state from line to line.
    const auto changesAfter = [&](const std::function<void()>& touch) {
        const int before = keyboard.stateChanges;
        touch();
        return keyboard.stateChanges - before;
    };
    EXPECT_EQ(changesAfter([&] { k.press(a); }), 0);
    EXPECT_EQ(changesAfter([&] { k.release(a); }), 0);  // nothing was latched
    EXPECT_EQ(changesAfter([&] { k.press(shift); }), 1);
    EXPECT_EQ(changesAfter([&] { k.release(shift); }), 1);
    // Pressing the key under a latched Shift changes nothing that is drawn; the latch goes out
    // when that key is released, on the next line.
    EXPECT_EQ(changesAfter([&] { k.press(a); }), 0);
    EXPECT_EQ(changesAfter([&] { k.release(a); }), 1);  // the latch let go
    EXPECT_EQ(changesAfter([&] { k.press(capsLock); }), 1);
    EXPECT_EQ(changesAfter([&] { k.release(capsLock); }), 1);
    EXPECT_EQ(changesAfter([&] { k.press(fn); }), 1);
    EXPECT_EQ(changesAfter([&] { k.release(fn); }), 1);
    // Caps lock is on and fn is latched at this point, and letting go gives one notification.
    EXPECT_EQ(changesAfter([&] { k.reset(); }), 1);
}

// A key's release must match what its press sent, even when the layer has changed in between. The
// controller therefore has to remember the events of a press that is still open, and a release
// with no open press, like the last step here, sends nothing.
TEST(KeyboardController, aRepeatedPressFirstUndoesWhatTheKeySent) {
    // The first press sent Home (fn held); without its release the arrow is
    // pressed again after fn let go: Home must not stay down on the Mac.
    play({
        {press, fn, 0, "", {fn}},
        {press, left, 0.1, "115+", {fn}},
        {release, fn, 0.2, ""},
        {press, left, 0.3, "115- 123+"},
        {release, left, 0.4, "123-"},
        {release, left, 0.5, ""},
    });
    // The Shift added for caps lock belongs to what the key sent, so the second press lifts it
    // with the letter and then sends both afresh.
    play({
        {press, capsLock, 0, "", {capsLock}},
        {press, a, 0.1, "56+ 0+", {capsLock}},
        {press, a, 0.2, "0- 56- 56+ 0+", {capsLock}},
        {release, a, 0.3, "0- 56-", {capsLock}},
    });
}

TEST(KeyboardController, resetLetsGoOfEverythingButCapsLock) {
    Keyboard keyboard;
    // Sets up every kind of state before the reset: Command locked by a second tap 0.1 s after its
    // release, Shift latched, A and fn still held, and caps lock on.
    play(keyboard, {
                       {press, capsLock, 0, "", {capsLock}},
                       {release, capsLock, 0.05, "", {capsLock}},
                       {press, command, 0.1, "55+", {capsLock, command}},
                       {release, command, 0.2, "", {capsLock, command}},
                       {press, command, 0.3, "", {capsLock, command}},
                       {release, command, 0.4, "", {capsLock, command}},
                       {press, shift, 1, "56+", {capsLock, command, shift}},
                       {release, shift, 1.1, "", {capsLock, command, shift}},
                       {press, a, 2, "0+", {capsLock, command, shift}},
                       {press, fn, 2.1, "", {capsLock, command, shift, fn}},
                   });
    keyboard.controller.reset();
    auto events = keyboard.events;
    // Stops here on a wrong count, since the lines below index the list.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(written({events[0]}), "0-");
    // The letter has to go up first, while its modifiers are still down. The order of the two
    // modifiers is left open, so they are sorted before the comparison.
    std::vector<std::string> modifiers{written({events[1]}), written({events[2]})};
    std::sort(modifiers.begin(), modifiers.end());
    EXPECT_EQ(modifiers, (std::vector<std::string>{"55-", "56-"}));
    // The reset was not a step of a script, so its events are cleared by hand; otherwise the first
    // step below would report them as its own.
    keyboard.events.clear();
    EXPECT_EQ(keyboard.lit(), std::vector<std::int64_t>{capsLock.id});
    EXPECT_FALSE(keyboard.controller.fnActive());
    EXPECT_TRUE(keyboard.controller.capsLock());
    // The fingers still on the keys lift afterwards: nothing more is sent or lit.
    play(keyboard, {
                       {release, a, 3, "", {capsLock}},
                       {release, fn, 3.1, "", {capsLock}},
                       {press, b, 4, "56+ 11+", {capsLock}},
                       {release, b, 4.1, "11- 56-", {capsLock}},
                   });
}

// To the controller an option key held without another key looks like a tap when it is lifted, and
// a tap would latch. The reset has already sent "58-", so the later release must do nothing and
// the next letter must go out without a modifier.
TEST(KeyboardController, aModifierHeldOverResetIsNotLatchedByItsRelease) {
    Keyboard keyboard;
    play(keyboard, {{press, option, 0, "58+", {option}}});
    keyboard.controller.reset();
    EXPECT_EQ(keyboard.take(), "58-");
    play(keyboard, {
                       {release, option, 0.1, ""},
                       {press, a, 1, "0+"},
                       {release, a, 1.1, "0-"},
                   });
}

}  // namespace
