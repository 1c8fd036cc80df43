/*
 * Records which spare keycode is bound to which keysym, and when each was last used and pressed.
 * choose() only proposes a key and the time from which it may be rebound; nothing changes until
 * bind() and pressed() report what was done. keycodes_ and keys_ list the same keycodes in the
 * same order, so a change to one must be made to the other.
 */
#include "platform/input/SpareKeycodes.hpp"

#include <algorithm>

namespace vel {

SpareKeycodes::SpareKeycodes(std::vector<std::uint8_t> keycodes) { reset(std::move(keycodes)); }

void SpareKeycodes::reset(std::vector<std::uint8_t> keycodes) {
    keycodes_ = std::move(keycodes);
    keys_.clear();
    for (auto keycode : keycodes_) keys_.push_back({keycode});
}

// The pointer leads into keys_ and is good only until that list changes.
const SpareKeycodes::Key* SpareKeycodes::find(std::uint8_t keycode) const {
    const auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.keycode == keycode; });
    return it == keys_.end() ? nullptr : &*it;
}

void SpareKeycodes::update(const std::set<std::uint8_t>& keycodes) {
    // Built aside, because find() still reads the old list for what to keep.
    std::vector<Key> keys;
    for (auto keycode : keycodes) {
        const auto* kept = find(keycode);
        keys.push_back(kept ? *kept : Key{keycode});
    }
    keys_ = std::move(keys);
    keycodes_.assign(keycodes.begin(), keycodes.end());
}

void SpareKeycodes::withdraw(std::uint8_t keycode) {
    std::erase_if(keys_, [&](const Key& k) { return k.keycode == keycode; });
    std::erase(keycodes_, keycode);
}

std::optional<std::uint32_t> SpareKeycodes::keysymOf(std::uint8_t keycode) const {
    const auto* key = find(keycode);
    return key ? key->keysym : std::nullopt;
}

bool SpareKeycodes::contains(std::uint8_t keycode) const { return find(keycode) != nullptr; }

std::optional<std::uint8_t> SpareKeycodes::boundTo(std::uint32_t keysym) const {
    // An unbound key has an empty optional, which equals no keysym, not even 0.
    for (const auto& key : keys_)
        if (key.keysym == keysym) return key.keycode;
    return std::nullopt;
}

std::optional<SpareKeycodes::Loan> SpareKeycodes::choose(const std::set<std::uint8_t>& busy) const {
    // With keys last used at 5 s, never and 2 s, the second is chosen; while that one is busy, the
    // third.
    const Key* best = nullptr;
    for (const auto& key : keys_) {
        if (busy.count(key.keycode)) continue;
        // A key never used comes before any used one.
        if (!best || (best->lastUse && (!key.lastUse || *key.lastUse < *best->lastUse))) best = &key;
    }
    if (!best) return std::nullopt;
    Loan loan{best->keycode, {}};
    // The wait counts from the last press, not the last binding: pressed at 1000 ms, usable at
    // 1200 ms. A key never pressed keeps the default time.
    if (best->lastPress) loan.usableAt = *best->lastPress + settleTime;
    return loan;
}

// Binding counts as a use but not as a press, so it moves the key back in the order of choice and
// leaves its settling time alone. An unknown keycode is ignored.
void SpareKeycodes::bind(std::uint8_t keycode, std::uint32_t keysym, TimePoint when) {
    for (auto& key : keys_) {
        if (key.keycode != keycode) continue;
        key.keysym = keysym == 0 ? std::nullopt : std::optional(keysym);
        key.lastUse = when;
    }
}

void SpareKeycodes::pressed(std::uint8_t keycode, TimePoint when) {
    for (auto& key : keys_) {
        if (key.keycode != keycode) continue;
        key.lastUse = when;
        key.lastPress = when;
    }
}

std::vector<std::uint8_t> SpareKeycodes::boundKeycodes() const {
    std::vector<std::uint8_t> out;
    for (const auto& key : keys_)
        if (key.keysym) out.push_back(key.keycode);
    return out;
}

}  // namespace vel
