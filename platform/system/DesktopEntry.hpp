#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The "[Desktop Entry]" group of one XDG desktop entry file: its keys as
// written (localized keys keep their "[locale]" suffix), values still raw.
// A plain value type: parsing touches no file and no environment.
struct DesktopEntry {
    std::map<std::string, std::string, std::less<>> keys;

    // None when the text is not a desktop entry: no "[Desktop Entry]"
    // group first, a line that is neither a group, a key nor a comment, or
    // text that is not UTF-8. A key given twice keeps its first value.
    static std::optional<DesktopEntry> parse(std::string_view text);

    // The raw value of `key`, when present.
    std::optional<std::string_view> raw(std::string_view key) const;
    // A string value with its escapes (\s \n \t \r \\) resolved.
    std::optional<std::string> string(std::string_view key) const;
    // The best `key[…]` for the messages locale `locale` ("de_DE.UTF-8@euro"
    // form; empty for none), else `key`, escapes resolved.
    std::optional<std::string> localized(std::string_view key, std::string_view locale) const;
    // Only the literal "true" counts; anything else, or no key, is false.
    bool boolean(std::string_view key) const;
    // A ";"-separated list (a trailing ";" optional, "\;" a literal one),
    // escapes resolved, empty items dropped.
    std::optional<std::vector<std::string>> list(std::string_view key) const;
};

// Resolves the escapes of a desktop-entry string value; an unknown escape
// keeps its backslash.
std::string unescapeDesktopString(std::string_view raw);

}  // namespace vel
