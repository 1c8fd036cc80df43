#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel {

// The key/value entries of a DNS-SD TXT record, in record order. A key
// without "=" has no value at all, which differs from an empty value.
struct TxtRecord {
    struct Entry {
        std::string key;
        std::optional<std::string> value;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;

    // Reads one "key=value" string of the record; the key ends at the first
    // "=". None for an empty string or one that starts with "=".
    static std::optional<Entry> parseEntry(std::string_view text);
    // The value of the first entry with this key (keys compare without
    // regard to ASCII case, and later repeats of a key don't count). None
    // when the key is missing or has no value.
    std::optional<std::string> value(std::string_view key) const;

    bool operator==(const TxtRecord&) const = default;
};

}  // namespace vel
