/*
 * Builds the Exec value of an autostart entry, picks the program path to put in it, and judges
 * from an entry's text whether a session would start it. The functions share no state; only the
 * path choice looks at the disk, and the last leaves the parsing to DesktopEntry.
 */
#include "platform/system/DesktopEntry.hpp"
#include "platform/system/LoginItem.hpp"

namespace vel::AutostartEntry {

std::string execLine(const std::vector<std::string>& arguments) {
    std::string quotedLine;
    for (const auto& argument : arguments) {
        if (!quotedLine.empty()) quotedLine += ' ';
        quotedLine += '"';
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quotedLine += '\\';
            if (c == '%') quotedLine += '%';
            quotedLine += c;
        }
        quotedLine += '"';
    }
    // The file's own string escapes come on top of the quoting.
    std::string value;
    // An argument a$b is "a\$b" after the first pass and "a\\$b" after this one.
    for (char c : quotedLine) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::filesystem::path programAtPath(const std::filesystem::path& running) {
    static constexpr std::string_view deleted = " (deleted)";
    const std::string text = running.string();
    if (!text.ends_with(deleted)) return running;
    std::error_code error;
    // A program whose real name ends in the suffix still exists under it and is kept.
    if (std::filesystem::exists(running, error)) return running;
    return text.substr(0, text.size() - deleted.size());
}

bool startsAtLogin(const std::string& text) {
    const auto entry = DesktopEntry::parse(text);
    if (!entry) return false;
    // A missing GNOME key differs from "false", so it leaves the entry on; a missing Type turns it
    // off.
    return entry->raw("Type") == "Application" && !entry->boolean("Hidden") &&
           entry->raw("X-GNOME-Autostart-enabled") != "false";
}

}  // namespace vel::AutostartEntry
