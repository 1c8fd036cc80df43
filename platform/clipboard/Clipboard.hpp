#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vel {

// What the clipboard held when it was last read.
struct ClipboardSnapshot {
    // The clipboard's change count at the read.
    std::int64_t changeCount = 0;
    // The owner marked its contents as secret (a password manager's); the
    // text is then never asked for.
    bool concealed = false;
    // The plain text; none without text, or when it was too large to read.
    std::optional<std::string> text;
    bool operator==(const ClipboardSnapshot&) const = default;
};

// The desktop's clipboard, text only. Its change count goes up with every
// change made by another application (never with this host's own). Reads
// run on the clipboard's own thread, so no caller ever waits on another
// application; every member may be called from any thread.
class Clipboard {
public:
    // Larger texts are not read.
    static constexpr std::size_t textLimit = 1'000'000;

    virtual ~Clipboard() = default;

    // False when there is no clipboard to share (no display).
    virtual bool available() const = 0;
    // Changes made by other applications so far. Never waits.
    virtual std::int64_t changeCount() const = 0;
    // The latest read. Never waits.
    virtual ClipboardSnapshot snapshot() const = 0;
    // While on, each change by another application is read as it happens,
    // so `snapshot` follows the clipboard.
    virtual void setWatching(bool on) = 0;
    // Reads the clipboard now (or gives the snapshot when it is current);
    // `done` runs on the clipboard's thread.
    virtual void read(std::function<void(ClipboardSnapshot)> done) = 0;
    // Puts `text` on the clipboard, owned by this host.
    virtual void setText(std::string text) = 0;
    // The display server can be reached again (perhaps a new one): the
    // clipboard is opened there anew, as a change by another application.
    virtual void reconnect() {}
};

}  // namespace vel
