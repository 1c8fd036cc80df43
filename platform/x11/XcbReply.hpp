#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vel {

// XCB hands replies, events and errors out as malloc'd blocks.
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};

template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

using XcbEvent = XcbReply<xcb_generic_event_t>;

}  // namespace vel
