/*
 * Keeps the dictation list newest first by inserting at the front, so cutting the tail drops the
 * oldest entries.
 */
#include "kit/client/DictationHistory.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"

#include <algorithm>

namespace vel {

DictationHistory::DictationHistory(std::vector<DictationEntry> entries) : entries_(std::move(entries)) {
    dropBeyondLimit();
}

void DictationHistory::dropBeyondLimit() {
    if (entries_.size() > limit) entries_.erase(entries_.begin() + limit, entries_.end());
}

void DictationHistory::add(std::string_view text, Date date) {
    // Kept text must be valid UTF-8, or the stored form would not read back
    // what was written.
    const auto trimmed = decodeUTF8Lossy(trimWhitespaceAndNewlines(text));
    if (trimmed.empty()) return;
    // Must come before the insert, or the new entry would match its own text and be erased too.
    std::erase_if(entries_, [&](const DictationEntry& e) { return canonicallyEqual(e.text, trimmed); });
    entries_.insert(entries_.begin(), DictationEntry{Uuid::random(), trimmed, date});
    dropBeyondLimit();
}

void DictationHistory::remove(const Uuid& id) {
    std::erase_if(entries_, [&](const DictationEntry& e) { return e.id == id; });
}

Json DictationHistory::toJSON() const {
    return JsonObjectWriter().set("entries", entries_).take();
}

DictationHistory DictationHistory::fromJSON(const Json& json) {
    DictationHistory history;
    // Set directly, not through the constructor, which would cut the list: 120 stored entries stay
    // 120 until the next add that keeps a text brings them down to at most 100.
    history.entries_ = JsonObjectReader(json).required<std::vector<DictationEntry>>("entries");
    return history;
}

}  // namespace vel
