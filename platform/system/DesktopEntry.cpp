#include "platform/system/LoginItem.hpp"

#include <sstream>
#include <string_view>

namespace vel::DesktopEntry {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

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
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    bool application = false;
    bool hidden = false;
    bool gnomeOff = false;
    while (std::getline(lines, line)) {
        const auto view = trimmed(line);
        if (view.empty() || view.front() == '#') continue;
        if (view.front() == '[') {
            inEntry = view == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto equals = view.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trimmed(view.substr(0, equals));
        const auto value = trimmed(view.substr(equals + 1));
        if (key == "Type") application = value == "Application";
        if (key == "Hidden") hidden = value == "true";
        if (key == "X-GNOME-Autostart-enabled") gnomeOff = value == "false";
    }
    return application && !hidden && !gnomeOff;
}

}  // namespace vel::DesktopEntry
