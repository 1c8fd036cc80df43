#pragma once

#include "kit/base/AsioQueue.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <functional>
#include <memory>

namespace vel {

// Wakes a connection's owner on the owner's queue whenever the server has
// sent something, so X events drive the component instead of a poll. The
// owner then drains its dispatcher. Made, used and destroyed on `queue`;
// `onReadable` is not called once the watch is gone.
//
// A server that went away leaves its socket readable for ever: once the
// connection is found broken after `onReadable`, the watch ends (it is never
// armed again) and `onLost` runs once, where the owner may let the watch and
// the connection go.
class XcbEventWatch {
public:
    XcbEventWatch(AsioQueue& queue, const XcbConnection& connection, std::function<void()> onReadable,
                  std::function<void()> onLost = {});
    ~XcbEventWatch();
    XcbEventWatch(const XcbEventWatch&) = delete;
    XcbEventWatch& operator=(const XcbEventWatch&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vel
