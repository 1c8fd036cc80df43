#pragma once

#include "kit/base/SerialQueue.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/input/XTestConnection.hpp"
#include "platform/input/XTestKeyboard.hpp"
#include "platform/input/XTestPointer.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vel {

// Posts the phone's input on an X display through XTEST, as a local
// keyboard and mouse would.
//
// Events are handled in the order posted, on the injector's own queue
// "velmora.inject" with its own X connection, and sent as soon as no
// further event waits behind them; the caller never waits for the X server. Each event takes the target bounds
// current when it was posted. Events with values no phone sends (see
// InputLimits) are dropped, said once until the next releaseAll.
//
// Starting lets go of whatever the XTEST devices still hold (a client that
// died with keys down leaves them down), never of the real devices.
// Destroying the injector releases everything it holds and gives back the
// spare keycodes it bound, then stops its queue. Construct and destroy on
// one thread; post from one queue (the engine's).
class XTestInjector final : public InputInjecting {
public:
    // Connects to `display` (empty: $DISPLAY). Throws X11Error with the
    // reason. `broken` runs once, on the injector's queue, when the
    // connection breaks (the server went away): from then on events are
    // dropped.
    explicit XTestInjector(const std::string& display = {}, std::function<void()> broken = {});
    ~XTestInjector() override;
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    void setTargetBounds(Rect bounds) override;
    Rect targetBounds() const override;
    void post(const InputEvent& event) override;
    void placePointer(Rect rect, std::optional<Rect> previous) override;
    std::int64_t postedCount() const override { return posted_.load(); }

    // Waits until every event posted before has reached the X server and
    // been handled there. For tests and benchmarks.
    void waitUntilHandled();

private:
    void handle(const InputEvent& event, Rect shown);
    void flushUnlessMoreWaits();
    void watchEvents();
    // Acts on the server's word of keymap and display changes.
    void drainEvents(bool readSocket);
    void releaseStrayInput();
    // Whether the connection broke, telling `broken_` the first time.
    bool noticeBroken();

    mutable std::mutex boundsMutex_;
    Rect bounds_;
    std::atomic<std::int64_t> posted_{0};
    std::atomic<std::int64_t> waiting_{0};  // handed over, not yet handled

    // Queue state.
    std::unique_ptr<XTestConnection> x_;
    std::unique_ptr<XTestKeyboard> keyboard_;
    std::unique_ptr<XTestPointer> pointer_;
    bool droppedLogged_ = false;
    bool brokenLogged_ = false;
    std::function<void()> broken_;
    std::unique_ptr<asio::posix::stream_descriptor> events_;

    // Last, so that it stops before the state its tasks use goes away.
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace vel
