#pragma once

#include "platform/clipboard/Clipboard.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vel {

class SerialQueue;
class X11Selection;
class XcbEventWatch;

// The X11 CLIPBOARD through an XCB connection and a thread of its own
// ("velmora.clipboard"): reads there may wait seconds on another
// application without holding anyone else. Without a display (or once it
// went away) it is not available and does nothing, until reconnect()
// reaches one. Lives as long as its last owner; every
// member may be called from any thread.
class X11Clipboard final : public Clipboard, public std::enable_shared_from_this<X11Clipboard> {
public:
    // Opens `display` (or $DISPLAY) before returning.
    static std::shared_ptr<X11Clipboard> make(const std::optional<std::string>& display = std::nullopt);
    ~X11Clipboard() override;

    bool available() const override { return available_; }
    std::int64_t changeCount() const override { return changes_; }
    ClipboardSnapshot snapshot() const override;
    void setWatching(bool on) override;
    void read(std::function<void(ClipboardSnapshot)> done) override;
    void setText(std::string text) override;
    void reconnect() override;

private:
    explicit X11Clipboard(std::optional<std::string> display);
    void open();
    void foreignChange();
    void drain();
    // Clipboard thread: the snapshot, read again unless it is current.
    ClipboardSnapshot current();
    void lost();

    const std::optional<std::string> display_;
    std::shared_ptr<SerialQueue> queue_;
    // Clipboard thread only.
    std::unique_ptr<X11Selection> selection_;
    std::unique_ptr<XcbEventWatch> watch_;

    std::atomic<bool> available_{false};
    std::atomic<bool> watching_{false};
    std::atomic<std::int64_t> changes_{0};
    mutable std::mutex mutex_;
    std::optional<ClipboardSnapshot> snapshot_;
};

}  // namespace vel
