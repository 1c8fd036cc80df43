/*
 * Turns presses and releases of drawn keys into events for the Mac. A press either changes
 * modifier, fn or caps lock state, or sends what toSend picks and remembers it in sent_ under the
 * key's id. The release undoes that remembered entry, so a change of layer or caps lock in between
 * cannot leave another key down, and then lets go of the latches. Between them held_, latched_ and
 * locked_ list the modifiers left down on the Mac; moving a code from one to the next sends
 * nothing.
 */
#include "kit/client/KeyboardController.hpp"

#include "kit/client/HIDKeyMap.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vel {
namespace {

namespace Code = MacKeyCode;

// Both press and release ask this first, so a modifier never gets into sent_ and is tracked by the
// modifier sets alone.
std::optional<std::uint16_t> modifierCode(const KeySpec& key) {
    const auto code = key.keyCode();
    if (code && Code::isModifier(*code)) return code;
    return std::nullopt;
}

bool isLetterCode(std::uint16_t code) {
    return std::find(HIDKeyMap::letterKeyCodes.begin(), HIDKeyMap::letterKeyCodes.end(), code) !=
           HIDKeyMap::letterKeyCodes.end();
}

// The keys that mean something else on the fn layer.
std::uint16_t fnRemapped(std::uint16_t code) {
    switch (code) {
        case Code::deleteKey: return Code::forwardDelete;
        case Code::leftArrow: return Code::home;
        case Code::rightArrow: return Code::end;
        case Code::downArrow: return Code::pageDown;
        case Code::upArrow: return Code::pageUp;
        default: return code;
    }
}

// A steady clock does not jump when the time of day is set; only differences between two readings
// matter here.
double uptimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

InputEvent keyEvent(std::uint16_t code, bool down) { return InputEvent::Key{code, down}; }

}  // namespace

KeyboardController::KeyboardController(std::function<void(const InputEvent&)> emit)
    : emit(std::move(emit)), now(uptimeSeconds) {}

void KeyboardController::setDictationActive(bool active) {
    if (active == dictationActive_) return;
    dictationActive_ = active;
    changed();
}

void KeyboardController::press(const KeySpec& key) {
    if (const auto code = modifierCode(key)) return pressModifier(*code);
    if (std::holds_alternative<KeySpec::CapsLock>(key.action)) {
        // Toggles on the press and sends nothing; keyToSend adds a Shift to letters while it is
        // on.
        capsLock_ = !capsLock_;
        changed();
        return;
    }
    if (std::holds_alternative<KeySpec::Fn>(key.action)) {
        // Pressing a latched fn turns it off at once. fnHeld_ stays false and the release is
        // swallowed, so that release does not latch fn again.
        if (fnLatched_) {
            fnLatched_ = false;
            swallowFnRelease_ = true;
        } else {
            fnHeld_ = true;
            fnUsed_ = false;
        }
        changed();
        return;
    }
    // On the fn layer, or with no handler set, the key falls through and is sent like an ordinary
    // one.
    if (std::holds_alternative<KeySpec::Dictation>(key.action) && !fnActive() && onDictation) {
        // Held modifiers now count as used, so letting go of them later sends them up instead of
        // latching them.
        usedWhileHeld_.insert(held_.begin(), held_.end());
        onDictation();
        releaseLatches();
        return;
    }

    // A second press without the first one's release must not leave the
    // first keys down on the Mac (fn may have changed what this key sends).
    if (const auto earlier = sent_.find(key.id); earlier != sent_.end()) {
        // Moved out and erased before anything is emitted, because a callback could re-enter and
        // must not find the entry a second time.
        const auto previous = std::move(earlier->second);
        sent_.erase(earlier);
        emitUp(previous);
    }
    usedWhileHeld_.insert(held_.begin(), held_.end());
    if (fnHeld_) fnUsed_ = true;
    // Decided once, from the fn layer and caps lock as they are at the press; the release does not
    // ask again.
    const auto sent = toSend(key.action);
    sent_.insert_or_assign(key.id, sent);
    emitDown(sent);
}

void KeyboardController::release(const KeySpec& key) {
    if (const auto code = modifierCode(key)) return releaseModifier(*code);
    if (std::holds_alternative<KeySpec::CapsLock>(key.action)) {
        changed();
        return;
    }
    if (std::holds_alternative<KeySpec::Fn>(key.action)) {
        if (swallowFnRelease_) {
            swallowFnRelease_ = false;
        } else if (fnHeld_) {
            fnHeld_ = false;
            // Fn let go with no ordinary key pressed meanwhile was a lone tap, so it latches for
            // the next key. After fn with an arrow it just goes off.
            if (!fnUsed_) fnLatched_ = true;
        }
        changed();
        return;
    }
    if (const auto found = sent_.find(key.id); found != sent_.end()) {
        const auto sent = std::move(found->second);
        sent_.erase(found);
        emitUp(sent);
    }
    // Latches end with the key's release, not its press, so a latched Command is still down while
    // C goes down and up.
    releaseLatches();
}

// Where the code sits decides: a locked modifier goes up, a latched one goes up or becomes locked,
// and otherwise it goes down and is held. In the first two cases the press has settled the state,
// so the release that follows is swallowed.
void KeyboardController::pressModifier(std::uint16_t code) {
    if (locked_.erase(code)) {
        swallowRelease_.insert(code);
        emit(keyEvent(code, false));
    } else if (latched_.erase(code)) {
        swallowRelease_.insert(code);
        const auto tapped = lastLatchTap_.find(code);
        // The time runs from the release that latched the key to this press. Latched at 10.00 s, a
        // press at 10.30 s locks it (0.30 < 0.35) and one at 10.40 s lets it go.
        if (tapped != lastLatchTap_.end() && now() - tapped->second < doubleTapWindow) {
            locked_.insert(code);  // stays down on the Mac
        } else {
            emit(keyEvent(code, false));
        }
    } else {
        held_.insert(code);
        usedWhileHeld_.erase(code);
        emit(keyEvent(code, true));
    }
    changed();
}

void KeyboardController::releaseModifier(std::uint16_t code) {
    // A release whose press was undone by `reset` finds the key neither held
    // nor swallowed: latching it then would light a key the Mac has not down.
    if (!swallowRelease_.erase(code) && held_.erase(code)) {
        // Held alone, the modifier latches. Held while another key was pressed, it has done its
        // work and goes up.
        if (!usedWhileHeld_.contains(code)) {
            latched_.insert(code);  // stays down on the Mac
            lastLatchTap_[code] = now();
        } else {
            usedWhileHeld_.erase(code);
            emit(keyEvent(code, false));
        }
    }
    changed();
}

// On the fn layer, media, shortcut and dictation keys send the plain key they carry. The last
// return takes every action not matched before it, so a new kind of action needs its own branch or
// it would lock the Mac.
KeyboardController::Sent KeyboardController::toSend(const KeySpec::Action& action) const {
    const bool fn = fnActive();
    if (const auto* key = std::get_if<KeySpec::Key>(&action)) return keyToSend(key->code);
    if (const auto* media = std::get_if<KeySpec::Media>(&action))
        return fn ? Sent{SentKey{media->fnKey}} : Sent{SentMedia{media->key}};
    if (const auto* shortcut = std::get_if<KeySpec::Shortcut>(&action))
        return fn ? Sent{SentKey{shortcut->fnKey}} : Sent{SentShortcut{shortcut->modifiers, shortcut->key}};
    if (const auto* dictation = std::get_if<KeySpec::Dictation>(&action))
        return fn ? Sent{SentKey{dictation->fnKey}} : Sent{SentShortcut{{}, Code::dictation}};
    // Touch ID locks the Mac.
    return SentShortcut{{Code::control, Code::command}, Code::q};
}

// The fn layer comes before caps lock: its chords return early, and a remapped key such as Home is
// not a letter, so neither gets a Shift.
KeyboardController::Sent KeyboardController::keyToSend(std::uint16_t code) const {
    if (fnActive()) {
        if (code == Code::f) return SentShortcut{{Code::control, Code::command}, Code::f};          // full screen
        if (code == Code::e) return SentShortcut{{Code::control, Code::command}, Code::space};      // character viewer
        code = fnRemapped(code);
    }
    if (!capsLock_) return SentKey{code, false};
    // A shift the Mac already has down is not pressed again (nor let go
    // after the letter), whether held, latched or locked.
    const auto shiftDown = [&](std::uint16_t shift) {
        return held_.contains(shift) || latched_.contains(shift) || locked_.contains(shift);
    };
    // With caps lock on, A (code 0) is sent with an added Shift, but a digit goes plain. With
    // either Shift already down, the letter goes plain too.
    return SentKey{code, isLetterCode(code) && !shiftDown(Code::shift) && !shiftDown(Code::rightShift)};
}

void KeyboardController::emitDown(const Sent& sent) {
    if (const auto* key = std::get_if<SentKey>(&sent)) {
        // Shift goes down before the letter and, in emitUp, up after it, so it covers the whole
        // press.
        if (key->shift) emit(keyEvent(Code::shift, true));
        emit(keyEvent(key->code, true));
    } else if (const auto* media = std::get_if<SentMedia>(&sent)) {
        emit(InputEvent::Media{media->key, true});
    } else if (const auto* shortcut = std::get_if<SentShortcut>(&sent)) {
        // The chord's first half: its modifiers and key down.
        const auto chord = keyChord(shortcut->modifiers, shortcut->key);
        // std::ref hands over the member itself; for_each would otherwise copy the std::function
        // and all it captured.
        std::for_each(chord.begin(), chord.begin() + static_cast<std::ptrdiff_t>(chord.size() / 2), std::ref(emit));
    }
}

// Needs the same value emitDown was given, so that both halves are cut from an identical chord.
void KeyboardController::emitUp(const Sent& sent) {
    if (const auto* key = std::get_if<SentKey>(&sent)) {
        emit(keyEvent(key->code, false));
        if (key->shift) emit(keyEvent(Code::shift, false));
    } else if (const auto* media = std::get_if<SentMedia>(&sent)) {
        emit(InputEvent::Media{media->key, false});
    } else if (const auto* shortcut = std::get_if<SentShortcut>(&sent)) {
        const auto chord = keyChord(shortcut->modifiers, shortcut->key);
        std::for_each(chord.begin() + static_cast<std::ptrdiff_t>(chord.size() / 2), chord.end(), std::ref(emit));
    }
}

void KeyboardController::releaseLatches() {
    // Read before the latches are emptied, since afterwards nothing would tell whether the drawing
    // has changed. Held and locked modifiers are left alone.
    const bool any = !latched_.empty() || fnLatched_;
    const auto latched = std::exchange(latched_, {});
    for (auto code : latched) emit(keyEvent(code, false));
    fnLatched_ = false;
    if (any) changed();
}

bool KeyboardController::isHighlighted(const KeySpec& key) const {
    // An ordinary key fails all three lookups, because only modifier codes are ever put in these
    // sets.
    if (const auto code = key.keyCode())
        return latched_.contains(*code) || held_.contains(*code) || locked_.contains(*code);
    if (std::holds_alternative<KeySpec::Dictation>(key.action)) return dictationActive_;
    if (std::holds_alternative<KeySpec::CapsLock>(key.action)) return capsLock_;
    if (std::holds_alternative<KeySpec::Fn>(key.action)) return fnActive();
    return false;
}

void KeyboardController::reset() {
    // Ordinary keys go up while their modifiers are still down, as in normal typing. Releases that
    // arrive later find no entry and send nothing up.
    const auto sent = std::exchange(sent_, {});
    for (const auto& [id, entry] : sent) emitUp(entry);
    // Joined into one set so that each modifier goes up once, and copied because the sets are
    // emptied before the events go out.
    std::set<std::uint16_t> down = held_;
    down.insert(latched_.begin(), latched_.end());
    down.insert(locked_.begin(), locked_.end());
    held_.clear();
    latched_.clear();
    locked_.clear();
    usedWhileHeld_.clear();
    swallowRelease_.clear();
    fnHeld_ = false;
    fnLatched_ = false;
    for (auto code : down) emit(keyEvent(code, false));
    changed();
}

void KeyboardController::changed() {
    // The callback may be unset, and calling an empty std::function throws.
    if (onStateChange) onStateChange();
}

}  // namespace vel
