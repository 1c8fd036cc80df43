#pragma once

#include <functional>
#include <memory>

namespace vel {

// Tells the tray application that its X display is gone, before Qt can end
// the process for it. Qt reads its X events on a thread of its own and hands
// them to the main loop through one glib source; once the connection has
// broken, that source's next turn prints "The X11 connection broke" and
// calls exit() from inside the loop, while the engine's threads still run:
// the exit handlers then tear down what those threads use, and nothing of the
// orderly stop (goodbyes, the router's forward, the stores) happens.
//
// So Qt's source is taken out of the main context and this watch stands in
// its place: while the connection is sound it hands every turn to Qt's own
// functions unchanged; the turn that finds it broken calls `onLost` instead,
// once, and from then on nothing reads the dead connection. Posted events
// and timers keep running, so the stop can take the application's usual road
// to the end of its loop. Xlib's road to exit() on the same display (Qt
// reaches it through Xlib too) is closed as well.
//
// Main thread only; made after the application object and gone before it.
class DisplayLossWatch {
public:
    // None when Qt does not run on X through glib's loop (another platform,
    // QT_NO_GLIB, a Qt built otherwise): nothing stands in Qt's way then.
    static std::unique_ptr<DisplayLossWatch> install(std::function<void()> onLost);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    struct Source;

private:
    DisplayLossWatch(Source* source, std::function<void()> onLost)
        : source_(source), onLost_(std::move(onLost)) {}

    Source* source_;
    std::function<void()> onLost_;
};

}  // namespace vel
