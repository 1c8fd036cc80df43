/*
 * Splits TXT record strings into entries and finds values by key; entries keep the key's case as
 * it came, so the lookup folds it.
 */
#include "kit/reach/TxtRecord.hpp"

#include <algorithm>

namespace vel {

namespace {

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<TxtRecord::Entry> TxtRecord::parseEntry(std::string_view text) {
    const auto equals = text.find('=');
    if (text.empty() || equals == 0) return std::nullopt;
    // "a" gives no value, "a=" an empty one, and "a=b=c" the value "b=c".
    if (equals == std::string_view::npos) return Entry{std::string(text), std::nullopt};
    return Entry{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

std::optional<std::string> TxtRecord::value(std::string_view key) const {
    for (const auto& entry : entries) {
        // Returns even when this entry has no value, so a later repeat can't fill in.
        if (equalIgnoringASCIICase(entry.key, key)) return entry.value;
    }
    return std::nullopt;
}

}  // namespace vel
