/*
 * Reads the text of a desktop entry line by line into a map of raw values, refusing the whole text
 * at the first malformed line. Escapes stay in the map and are resolved only when a value is asked
 * for: string, localized and list look a key up through raw and pass the result to
 * unescapeDesktopString. The split in list depends on that, since an escaped semicolon could no
 * longer be told from a separator once resolved.
 */
#include "platform/system/DesktopEntry.hpp"

#include "kit/base/Unicode.hpp"

#include <array>

namespace vel {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Real entries carry vendor keys of many shapes, so only what could not be
// a key at all is refused: nothing before an optional "[locale]", or
// blanks and brackets inside the name.
bool isKey(std::string_view key) {
    const auto bracket = key.find('[');
    const auto name = key.substr(0, bracket);
    if (name.empty() || name.find_first_of(" \t]") != std::string_view::npos) return false;
    if (bracket == std::string_view::npos) return true;
    // The locale must not be empty and its "]" must be the only one and come last: "Name[de]" has
    // 8 characters, more than 4 + 2, while "Name[]" has just 6 and is refused.
    return key.size() > bracket + 2 && key.back() == ']' && key.find(']') == key.size() - 1;
}

struct LocaleParts {
    std::string_view lang, country, modifier;
};

// Cuts from the back, so the order matters: "de_DE.UTF-8@euro" first gives up "euro", then drops
// "UTF-8", then splits into "DE" and "de". Dropping the encoding first would take the modifier
// with it. The parts are views into the caller's text and must not outlive it.
LocaleParts splitLocale(std::string_view locale) {
    LocaleParts parts;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        parts.modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        parts.country = locale.substr(underscore + 1);
        locale = locale.substr(0, underscore);
    }
    parts.lang = locale;
    return parts;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    if (!isValidUTF8(text)) return std::nullopt;
    DesktopEntry entry;
    bool inMain = false;
    bool sawGroup = false;
    std::size_t start = 0;
    // A last line without a newline sets start to size + 1, which ends the loop. Text that ends in
    // a newline gives one more, empty line, which is skipped.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            // A lone "[" is refused here too, so the content has at least two characters and the
            // subtraction below cannot wrap.
            if (content.back() != ']') return std::nullopt;
            const auto name = content.substr(1, content.size() - 2);
            // The main group comes first; later groups (actions) are read
            // past but not kept.
            if (!sawGroup && name != "Desktop Entry") return std::nullopt;
            if (sawGroup && name == "Desktop Entry") return std::nullopt;
            // True for the first group only, since that one has to be the main group.
            inMain = !sawGroup;
            sawGroup = true;
            continue;
        }
        const auto equals = content.find('=');
        if (!sawGroup || equals == std::string_view::npos) return std::nullopt;
        const auto key = trimmed(content.substr(0, equals));
        if (!isKey(key)) return std::nullopt;
        // Placed after the checks, so a malformed line in a later group still refuses the whole
        // entry.
        if (!inMain) continue;
        const auto value = trimmed(content.substr(equals + 1));
        // A key given twice keeps its first value.
        entry.keys.emplace(std::string(key), std::string(value));
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<std::string_view> DesktopEntry::raw(std::string_view key) const {
    const auto found = keys.find(key);
    if (found == keys.end()) return std::nullopt;
    return std::string_view(found->second);
}

std::optional<std::string> DesktopEntry::string(std::string_view key) const {
    const auto value = raw(key);
    if (!value) return std::nullopt;
    return unescapeDesktopString(*value);
}

std::optional<std::string> DesktopEntry::localized(std::string_view key, std::string_view locale) const {
    const auto parts = splitLocale(locale);
    // An empty, "C" or "POSIX" locale asks for no translation and goes straight to the plain key.
    if (!parts.lang.empty() && parts.lang != "C" && parts.lang != "POSIX") {
        const std::string lang(parts.lang), country(parts.country), modifier(parts.modifier);
        // The matching order of the desktop-entry rules: the most specific
        // form first, the bare language last.
        std::array<std::string, 4> candidates;
        // "de_DE@euro" tries de_DE@euro, de_DE, de@euro and de in turn; plain "de" fills just one
        // of the four places.
        std::size_t n = 0;
        if (!country.empty() && !modifier.empty()) candidates[n++] = lang + "_" + country + "@" + modifier;
        if (!country.empty()) candidates[n++] = lang + "_" + country;
        if (!modifier.empty()) candidates[n++] = lang + "@" + modifier;
        candidates[n++] = lang;
        for (std::size_t i = 0; i < n; ++i) {
            if (auto value = string(std::string(key) + "[" + candidates[i] + "]")) return value;
        }
    }
    return string(key);
}

bool DesktopEntry::boolean(std::string_view key) const { return raw(key) == std::optional<std::string_view>("true"); }

std::optional<std::vector<std::string>> DesktopEntry::list(std::string_view key) const {
    const auto value = raw(key);
    if (!value) return std::nullopt;
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < value->size(); ++i) {
        const char c = (*value)[i];
        // Both characters are kept for unescapeDesktopString to resolve, so "a\;b;c" gives the
        // items "a;b" and "c".
        if (c == '\\' && i + 1 < value->size() && (*value)[i + 1] == ';') {
            current += "\\;";
            ++i;
        } else if (c == ';') {
            if (!current.empty()) items.push_back(unescapeDesktopString(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no separator after it unless the list ends in ";", in which case nothing
    // is left here.
    if (!current.empty()) items.push_back(unescapeDesktopString(current));
    return items;
}

std::string unescapeDesktopString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is; the check also
        // keeps raw[i + 1] in range.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (raw[i + 1]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            case ';': out += ';'; break;
            default: out += raw[i]; out += raw[i + 1]; break;
        }
        // Steps over the second character of the pair, so an escaped backslash followed by "n"
        // gives a backslash and "n", not a newline.
        ++i;
    }
    return out;
}

}  // namespace vel
