#pragma once

#include "kit/base/Queue.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vel {

// The keycodes that had no symbols when the injector started, lent out to
// type what the keymap has no key for. Each is bound to one keysym at a
// time; the least recently used is rebound first, and never sooner than
// 200 ms after its last press, because clients look a key up when they
// handle its event, not when it was pressed. Bookkeeping only (the caller
// talks to the server); a plain value on the injector's queue.
class SpareKeycodes {
public:
    static constexpr Duration settleTime = std::chrono::milliseconds(200);

    SpareKeycodes() = default;
    explicit SpareKeycodes(std::vector<std::uint8_t> keycodes);

    struct Loan {
        std::uint8_t keycode = 0;
        TimePoint usableAt;  // rebinding it before then could retype a pending press
        bool operator==(const Loan&) const = default;
    };

    std::optional<std::uint8_t> boundTo(std::uint32_t keysym) const;
    // The least recently used key not in `busy`; none when all are busy.
    std::optional<Loan> choose(const std::set<std::uint8_t>& busy) const;
    // Keysym 0 (NoSymbol) unbinds.
    void bind(std::uint8_t keycode, std::uint32_t keysym, TimePoint when);
    void pressed(std::uint8_t keycode, TimePoint when);
    // Forgets every binding; the keys become `keycodes`.
    void reset(std::vector<std::uint8_t> keycodes);
    // The keys become `keycodes`; the ones kept keep their binding and use.
    void update(const std::set<std::uint8_t>& keycodes);
    // Takes a key out of the pool: something else bound it.
    void withdraw(std::uint8_t keycode);
    std::optional<std::uint32_t> keysymOf(std::uint8_t keycode) const;

    bool contains(std::uint8_t keycode) const;
    const std::vector<std::uint8_t>& keycodes() const { return keycodes_; }
    std::vector<std::uint8_t> boundKeycodes() const;

private:
    struct Key {
        std::uint8_t keycode = 0;
        std::optional<std::uint32_t> keysym;
        std::optional<TimePoint> lastUse;
        std::optional<TimePoint> lastPress;
    };
    const Key* find(std::uint8_t keycode) const;

    std::vector<std::uint8_t> keycodes_;
    std::vector<Key> keys_;
};

}  // namespace vel
