/*
 * Turns key, media-key and text requests into XTEST presses, on keycodes taken from the fixed
 * place table or from the server's keymap. Server notices only mark the keymap or shape stale;
 * refresh reads them again when next needed and works out afresh which keycodes are spare. Media
 * keys and text first ask the server for its group, look the symbol up in an index for that group,
 * and otherwise borrow a spare keycode. Held keys are stored with the keycode pressed, so an up
 * releases that same key even if the shape or keymap changed in between.
 */
#include "platform/input/XTestKeyboard.hpp"

#include "kit/base/Log.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/input/MediaKeySyms.hpp"
#include "platform/input/TextPlan.hpp"
#include "platform/keyboard/LinuxKeyTable.hpp"
#include "platform/keyboard/XkbRulesNames.hpp"

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vel {
namespace {

namespace K = MacKeyCode;

// Keys the server must not repeat: tapped at their down, their up posts
// nothing.
bool tapsAtDown(std::uint16_t code) {
    if (code == K::escape || code == K::returnKey || code == K::tab) return true;
    return std::find(K::functionKeys.begin(), K::functionKeys.end(), code) != K::functionKeys.end();
}

constexpr std::uint8_t lockMask = XCB_MOD_MASK_LOCK;

// The keycodes the Mac table can press, which must never be lent out.
std::set<std::uint8_t> placedKeycodes(KeyboardShape shape) {
    std::set<std::uint8_t> out;
    for (std::uint16_t code = 0; code < 128; ++code)
        if (const auto key = xKeyCode(code, shape)) out.insert(*key);
    return out;
}

}  // namespace

XTestKeyboard::XTestKeyboard(XTestConnection& connection, const Queue& clock, std::function<void()> catchUp)
    : x_(connection), clock_(clock), catchUp_(std::move(catchUp)), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

// Sends nothing: the owner must call releaseAll and clearSpareKeys first, while the connection
// still works.
XTestKeyboard::~XTestKeyboard() = default;

void XTestKeyboard::keymapReplaced() {
    keymapStale_ = true;
    shapeStale_ = true;
}

void XTestKeyboard::keysChanged(const xcb_xkb_map_notify_event_t& change) {
    // Key types and virtual modifiers are shared between keys, so such a change can't be pinned to
    // the spare keycodes.
    if (change.nTypes > 0 || (change.changed & (XCB_XKB_MAP_PART_VIRTUAL_MODS))) {
        keymapStale_ = true;
        return;
    }
    const auto onlySpares = [&](std::uint8_t first, std::uint8_t count) {
        // The int counter can pass 255 without wrapping. First 200 with count 3 checks 200, 201
        // and 202; count 0 checks nothing and passes.
        for (int key = first; key < first + count; ++key)
            if (!spares_.contains(static_cast<std::uint8_t>(key))) return false;
        return true;
    };
    // Until the first refresh has found the spare keycodes, a change can't be told from a foreign
    // one and counts as such.
    if (!sparesKnown_ || !onlySpares(change.firstKeySym, change.nKeySyms) ||
        !onlySpares(change.firstKeyAct, change.nKeyActs) ||
        !onlySpares(change.firstKeyBehavior, change.nKeyBehavior) ||
        !onlySpares(change.firstKeyExplicit, change.nKeyExplicit) ||
        !onlySpares(change.firstModMapKey, change.nModMapKeys) ||
        !onlySpares(change.firstVModMapKey, change.nVModMapKeys))
        keymapStale_ = true;
}

void XTestKeyboard::refresh() {
    auto* c = x_.get();
    if (shapeStale_) {
        constexpr std::string_view name = "_XKB_RULES_NAMES";
        XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        if (atom && atom->atom != XCB_NONE) {
            XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
                c, xcb_get_property(c, 0, x_.root(), atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr));
            if (property) {
                const auto* data = static_cast<const char*>(xcb_get_property_value(property.get()));
                shape_ = XkbRulesNames::parse(
                             std::string_view(data, static_cast<std::size_t>(xcb_get_property_value_length(property.get()))))
                             .shape();
            }
        }
        // Cleared even when the property could not be read, so a failure keeps the last shape and
        // is not tried again at each key press.
        shapeStale_ = false;
    }
    if (!keymapStale_) return;
    XkbKeymapPtr keymap(
        xkb_x11_keymap_new_from_device(context_.get(), c, x_.keyboardDevice(), XKB_KEYMAP_COMPILE_NO_FLAGS));
    // Cleared before the result is checked: a failed read waits for the next notice. The index is
    // dropped too, and is then rebuilt from whichever keymap is in use.
    keymapStale_ = false;
    index_.reset();
    if (!keymap) return;  // the last keymap stays in use
    keymap_ = std::move(keymap);

    // The spare keys: those without symbols, and those still typing what
    // they were lent for (the keymap is read again after every device
    // switch, not only after real changes). One that now types something
    // else belongs to whoever bound it.
    const auto empty = KeymapIndex::emptyKeycodes(keymap_.get());
    // Depends on the shape, which is why the shape is read before the keymap.
    const auto placed = placedKeycodes(shape_);
    std::set<std::uint8_t> pool;
    for (auto key : empty)
        if (!placed.count(key)) pool.insert(key);
    for (auto key : spares_.boundKeycodes()) {
        const xkb_keysym_t* syms = nullptr;
        if (empty.count(key)) {
            spares_.bind(key, XKB_KEY_NoSymbol, clock_.now());
        } else if (xkb_keymap_key_get_syms_by_level(keymap_.get(), key, 0, 0, &syms) == 1 &&
                   spares_.keysymOf(key) == syms[0]) {
            // A key still typing its lent symbol is not among the empty ones, so without this it
            // would drop out of the pool while still bound.
            pool.insert(key);
        }
    }
    spares_.update(pool);
    sparesKnown_ = true;
}

std::optional<std::uint8_t> XTestKeyboard::keycodeOf(std::uint16_t macCode) {
    // Keys by place need only the shape, so a stale keymap alone costs no round trip here.
    if (shapeStale_) refresh();
    return xKeyCode(macCode, shape_);
}

std::optional<XTestKeyboard::State> XTestKeyboard::state() {
    auto* c = x_.get();
    XcbReply<xcb_xkb_get_state_reply_t> reply(xcb_xkb_get_state_reply(
        c, xcb_xkb_get_state(c, static_cast<xcb_xkb_device_spec_t>(x_.keyboardDevice())), nullptr));
    if (!reply) return std::nullopt;
    // Keymap notices that came in with the reply are acted on now, so that an indexFor called next
    // sees the keymap marked stale.
    catchUp_();
    return State{reply->group, (reply->lockedMods & lockMask) != 0};
}

const KeymapIndex& XTestKeyboard::indexFor(xkb_layout_index_t group) {
    refresh();
    if (!index_ || indexGroup_ != group) {
        // Lent keycodes are looked up through spares_ instead. Rebinding one doesn't make the
        // keymap stale, so an index holding it would go on giving its old symbol.
        std::set<std::uint8_t> excluded(spares_.keycodes().begin(), spares_.keycodes().end());
        index_ = keymap_ ? KeymapIndex(keymap_.get(), group, excluded) : KeymapIndex();
        indexGroup_ = group;
    }
    return *index_;
}

void XTestKeyboard::lockCapsLock(bool on) {
    // The mask limits the change to Caps Lock; the zeros leave the group and the latches alone.
    xcb_xkb_latch_lock_state(x_.get(), static_cast<xcb_xkb_device_spec_t>(x_.keyboardDevice()), lockMask,
                             on ? lockMask : 0, 0, 0, 0, 0, 0);
}

void XTestKeyboard::key(std::uint16_t macCode, bool down) {
    if (macCode == K::capsLock) {
        if (down == capsLocked_) return;
        lockCapsLock(down);
        capsLocked_ = down;
        return;
    }
    auto& held = K::isModifier(macCode) ? heldModifiers_ : heldKeys_;
    if (!down) {
        const auto it = held.find(macCode);
        // Also drops the up of a tapped key, which was never entered as held.
        if (it == held.end()) return;
        x_.key(it->second, false);
        held.erase(it);
        return;
    }
    const auto keycode = keycodeOf(macCode);
    if (!keycode) return;
    x_.key(*keycode, true);
    if (!K::isModifier(macCode) && tapsAtDown(macCode)) {
        x_.key(*keycode, false);
        return;
    }
    held[macCode] = *keycode;
}

void XTestKeyboard::media(MediaKey key, bool down) {
    if (!down) {
        const auto it = heldMedia_.find(key);
        if (it == heldMedia_.end()) return;
        x_.key(it->second, false);
        // The release is reported as a use like the press, so a long hold counts up to its end.
        if (spares_.contains(it->second)) spares_.pressed(it->second, clock_.now());
        heldMedia_.erase(it);
        return;
    }
    const auto current = state();
    if (!current) return;
    const std::uint32_t keysym = mediaKeySym(key);
    std::optional<std::uint8_t> keycode;
    // The press below sends no Shift, so a symbol found only on the shifted level is of no use and
    // a spare is taken instead.
    if (const auto found = indexFor(current->group).find(keysym); found && !found->shifted) {
        keycode = found->keycode;
    } else if (const auto bound = spares_.boundTo(keysym)) {
        keycode = *bound;
    } else {
        // Keycodes of media keys still down must not be given another symbol before their release.
        std::set<std::uint8_t> busy;
        for (const auto& [other, code] : heldMedia_) busy.insert(code);
        const auto loan = spares_.choose(busy);
        // Nothing is recorded as held, so the matching up is ignored as well.
        if (!loan) return;
        settle(loan->usableAt);
        bindSpares({{loan->keycode, keysym}});
        keycode = loan->keycode;
    }
    x_.key(*keycode, true);
    if (spares_.contains(*keycode)) spares_.pressed(*keycode, clock_.now());
    heldMedia_[key] = *keycode;
}

void XTestKeyboard::bindSpares(const std::map<std::uint8_t, std::uint32_t>& binds) {
    // One request per run of neighbouring keycodes: each request makes
    // every client on the display read the keymap again.
    auto it = binds.begin();
    // The map is sorted, so neighbours follow each other: 200, 201 and 205 make two requests, one
    // for 200 with count 2 and one for 205 with count 1.
    while (it != binds.end()) {
        std::vector<xcb_keysym_t> syms;
        const std::uint8_t first = it->first;
        std::uint8_t next = first;
        for (; it != binds.end() && it->first == next; ++it, ++next) {
            syms.push_back(it->second);  // the same symbol with and without Shift
            syms.push_back(it->second);
            spares_.bind(it->first, it->second, clock_.now());
        }
        // The cast keeps the count right when a run ends at keycode 255 and `next` wraps to 0:
        // from 254, 0 - 254 is 2 in eight bits.
        xcb_change_keyboard_mapping(x_.get(), static_cast<std::uint8_t>(next - first), first, 2, syms.data());
    }
}

void XTestKeyboard::settle(TimePoint usableAt) {
    if (usableAt <= clock_.now()) return;
    // What was typed with the key goes out first, so that clients can
    // handle it while this waits.
    x_.flush();
    // Blocks the calling thread, so whatever is posted behind this event waits too.
    std::this_thread::sleep_until(usableAt);
}

void XTestKeyboard::tap(std::uint8_t keycode, bool shifted) {
    const auto shift = shifted ? xKeyCode(K::shift, shape_) : std::nullopt;
    if (shift) x_.key(*shift, true);
    x_.key(keycode, true);
    x_.key(keycode, false);
    if (shift) x_.key(*shift, false);
    if (spares_.contains(keycode)) spares_.pressed(keycode, clock_.now());
}

void XTestKeyboard::text(std::string_view text) {
    const auto steps = planText(text);
    if (steps.empty()) return;
    const auto current = state();
    if (!current) return;
    const auto& index = indexFor(current->group);

    // A held Control would turn letters into shortcuts. The entries stay in heldModifiers_, from
    // which the end of this method presses them again.
    for (const auto& [code, keycode] : heldModifiers_) x_.key(keycode, false);
    if (current->lockLocked) lockCapsLock(false);

    struct Press {
        std::uint8_t keycode;
        bool shifted;
    };
    std::vector<Press> batch;
    std::map<std::uint8_t, std::uint32_t> binds;
    std::set<std::uint8_t> busy;
    for (const auto& [media, keycode] : heldMedia_) busy.insert(keycode);
    const std::set<std::uint8_t> held = busy;
    TimePoint usableAt{};
    // Bindings go out before all taps of the batch, so within one batch a spare can stand for one
    // symbol only. Afterwards only the keycodes of held media keys stay busy.
    const auto flush = [&] {
        if (!binds.empty()) {
            settle(usableAt);
            bindSpares(binds);
        }
        for (const auto& press : batch) tap(press.keycode, press.shifted);
        x_.flush();
        batch.clear();
        binds.clear();
        busy = held;
        usableAt = {};
    };

    for (const auto& step : steps) {
        if (step.kind != TextStep::Kind::character) {
            // Uses xKeyCode directly: keycodeOf may refresh, which would destroy the index that
            // `index` refers to.
            if (const auto key = xKeyCode(step.kind == TextStep::Kind::tab ? K::tab : K::returnKey, shape_))
                batch.push_back({*key, false});
            continue;
        }
        const std::uint32_t keysym = xkb_utf32_to_keysym(step.character);
        if (keysym == XKB_KEY_NoSymbol) continue;
        if (const auto found = index.find(keysym)) {
            batch.push_back({found->keycode, found->shifted});
            continue;
        }
        // A spare that this batch will rebind to another symbol can't be used for its old one, as
        // the new binding comes before the taps.
        if (const auto bound = spares_.boundTo(keysym); bound && (!binds.count(*bound) || binds[*bound] == keysym)) {
            batch.push_back({*bound, false});
            busy.insert(*bound);
            continue;
        }
        // With two spares and three characters the keymap lacks, the first two fill the batch; the
        // third finds both busy, so the batch is typed and one of them is lent again.
        auto loan = spares_.choose(busy);
        if (!loan) {
            flush();
            loan = spares_.choose(busy);
        }
        if (!loan) {
            if (!noSpareLogged_) Log::engine("Can't type a character this keyboard has no key for: no spare keycode");
            noSpareLogged_ = true;
            continue;
        }
        binds[loan->keycode] = keysym;
        busy.insert(loan->keycode);
        usableAt = std::max(usableAt, loan->usableAt);
        batch.push_back({loan->keycode, false});
    }
    // Must come before the restoring below, or the last batch would be typed with the modifiers
    // down.
    flush();

    // The lock state came from the server, so a Caps Lock set on the real keyboard is restored as
    // well.
    if (current->lockLocked) lockCapsLock(true);
    for (const auto& [code, keycode] : heldModifiers_) x_.key(keycode, true);
}

void XTestKeyboard::releaseAll() {
    for (const auto& [code, keycode] : heldKeys_) x_.key(keycode, false);
    heldKeys_.clear();
    for (const auto& [media, keycode] : heldMedia_) x_.key(keycode, false);
    heldMedia_.clear();
    for (const auto& [code, keycode] : heldModifiers_) x_.key(keycode, false);
    heldModifiers_.clear();
    // Only a lock made through key() is undone; one set on the real keyboard stays.
    if (capsLocked_) lockCapsLock(false);
    capsLocked_ = false;
}

void XTestKeyboard::clearSpareKeys() {
    std::map<std::uint8_t, std::uint32_t> none;
    // Collected first and sent through bindSpares, so that spares_ also records the keys as no
    // longer lent.
    for (auto key : spares_.boundKeycodes()) none[key] = XKB_KEY_NoSymbol;
    if (!none.empty()) bindSpares(none);
}

}  // namespace vel
