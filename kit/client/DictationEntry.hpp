#pragma once

#include "kit/base/DateText.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/VelJSON.hpp"

#include <string>

namespace vel {

// One kept dictation. Stored as {"id", "text", "date"}, every key required;
// the id is the upper-case UUID text (either case is read).
struct DictationEntry {
    Uuid id;
    std::string text;  // trimmed
    Date date;

    bool operator==(const DictationEntry&) const = default;

    Json toJSON() const;
    // Throws JSONError for a missing or mistyped key or an id that is no UUID.
    static DictationEntry fromJSON(const Json& json);
};

}  // namespace vel
