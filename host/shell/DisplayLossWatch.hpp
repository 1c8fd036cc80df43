#pragma once

#include <functional>
#include <memory>

namespace vel {

// Ends the tray application in order when its X display goes, at whatever
// moment that happens, without letting Qt touch the dead display.
//
// Qt reaches the display two ways. Its X events come through one glib
// source of the main loop, whose turn on a broken connection prints "The X11
// connection broke" and calls exit() under the engine's running threads. And
// Qt's own calls (a window made, its title set, a cursor loaded) go through
// Xlib, which on a broken connection calls its I/O error handlers: Qt's ends
// in exit() again, and one that returns leaves Xlib's next request on the
// dead display to dereference null (XChangeProperty from a window being made
// was seen to). A posted event or a timer due in the same turn as the break
// reaches Xlib that way, and so does a Qt call already under way when the
// server goes.
//
// So the watch takes both roads:
// - A source above every other source of the main context looks at the
//   connection at the start of each turn: a turn that finds it broken runs
//   this source alone, so no posted event, timer or socket of that turn runs
//   first. Qt's X source stands in a wrapper that never hands Qt a broken
//   connection.
// - On Qt's display, Xlib's I/O error ends in this watch too, and never
//   returns into Qt.
//
// Either way `onLost` runs once, on the main thread, and must have stopped
// what has to stop in order before it returns, without turning Qt's loop.
// Then, from a loop turn, every running loop of the thread ends with status 1
// and Qt's X source is gone, so the loop never turns on the dead display
// again; from inside an Xlib call, the process ends at once with status 1
// (after flushing standard output and error), since returning would crash.
// An Xlib I/O error after the watch has gone ends the process the same way.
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

    struct Sources;

private:
    DisplayLossWatch(Sources* sources, std::function<void()> onLost)
        : sources_(sources), onLost_(std::move(onLost)) {}

    // Runs `onLost`, the first time only.
    void lose();
    // The end from a loop turn: `onLost`, then every loop ends.
    void loseInLoop();
    [[noreturn]] static void endInsideX(void* watch);

    Sources* sources_;
    std::function<void()> onLost_;
    bool lost_ = false;
};

}  // namespace vel
