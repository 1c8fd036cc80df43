#pragma once

#include "kit/client/DictationEntry.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vel {

// The recent dictations, newest first, so the user can send one again. A
// value the phone app keeps and stores; it reads no clock (the caller gives
// the date). Stored as {"entries": [...]}; reading keeps every stored entry,
// also beyond the limit, and fails as a whole on any bad entry.
class DictationHistory {
public:
    static constexpr std::size_t limit = 100;

    DictationHistory() = default;
    // Keeps the first (newest) `limit` entries.
    explicit DictationHistory(std::vector<DictationEntry> entries);

    const std::vector<DictationEntry>& entries() const { return entries_; }

    // Puts the trimmed text in front with a fresh id and `date`, replacing
    // every entry with the same text (canonically equivalent texts are the
    // same); a text of white space alone changes nothing. The oldest entries
    // go once more than `limit` are kept.
    void add(std::string_view text, Date date);
    void remove(const Uuid& id);
    void removeAll() { entries_.clear(); }

    bool operator==(const DictationHistory&) const = default;

    Json toJSON() const;
    static DictationHistory fromJSON(const Json& json);

private:
    void dropBeyondLimit();

    std::vector<DictationEntry> entries_;
};

}  // namespace vel
