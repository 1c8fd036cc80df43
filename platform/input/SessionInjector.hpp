#pragma once

#include "platform/input/InputInjecting.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

// The injector of this session: the XTEST injector in an X11 session whose
// server has XTEST; else a stand-in that drops events and says once why (no
// display, a Wayland session, no XTEST). It follows the display server:
// reconnect() makes the XTEST injector anew for a server that came back
// (or appeared after the host started), and canPost() tells whether input
// can be posted now, which is what the host reports as its Accessibility
// permission.
//
// Made, used and destroyed on the owner's queue (the engine's); canPost()
// and the probe may be asked from any thread.
class SessionInjector final : public InputInjecting {
public:
    // From $WAYLAND_DISPLAY, $XDG_SESSION_TYPE and $DISPLAY.
    static std::unique_ptr<SessionInjector> make();
    SessionInjector(std::string_view waylandDisplay, std::string_view sessionType, std::string_view display);
    ~SessionInjector() override;

    void setTargetBounds(Rect bounds) override;
    Rect targetBounds() const override { return bounds_; }
    void post(const InputEvent& event) override;
    void placePointer(Rect rect, std::optional<Rect> previous) override;
    std::int64_t postedCount() const override;
    void reconnect() override;

    bool canPost() const { return usable_->load() != 0; }
    // canPost(), also for as long as anyone holds the probe.
    std::function<bool()> canPostProbe() const;

private:
    void connect();

    const std::string waylandDisplay_;
    const std::string sessionType_;
    const std::string display_;
    // The number of the connection input can be posted on, 0 for none; the
    // injector's own queue clears it when that connection breaks, and a
    // late word of an old connection breaking leaves a newer one alone.
    std::shared_ptr<std::atomic<std::uint64_t>> usable_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t connections_ = 0;
    std::unique_ptr<InputInjecting> current_;
    std::int64_t postedBefore_ = 0;  // by the injectors made for earlier servers
    Rect bounds_;
};

}  // namespace vel
