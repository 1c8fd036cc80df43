#pragma once

#include <optional>
#include <string>

namespace vel {

// Keeps a clipboard text that was just written or sent from bouncing back:
// the same text seen again within `window` seconds of its note is an echo.
// A plain value; times are seconds of uptime.
struct ClipboardEcho {
    struct Note {
        std::string text;
        double time = 0;
        bool operator==(const Note&) const = default;
    };

    explicit ClipboardEcho(double window) : window(window) {}

    // True for the noted text within the window, which then stays as it
    // was (a report does not renew it); anything else becomes the new note.
    bool isEcho(const std::string& text, double now) {
        if (last && last->text == text && window > now - last->time) return true;
        last = Note{text, now};
        return false;
    }
    void note(const std::string& text, double now) { last = Note{text, now}; }

    double window;
    std::optional<Note> last;
};

}  // namespace vel
