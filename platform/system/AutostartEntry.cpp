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

bool startsAtLogin(const std::string& text) {
    const auto entry = DesktopEntry::parse(text);
    if (!entry) return false;
    return entry->raw("Type") == "Application" && !entry->boolean("Hidden") &&
           entry->raw("X-GNOME-Autostart-enabled") != "false";
}

}  // namespace vel::AutostartEntry
