#pragma once

#include <QtGlobal>

#include <functional>

namespace vel {

// Qt ends an application whose X display it cannot reach with a fatal
// message, that is abort() and status 134. The tray application saw its
// display a moment before it made the application object; when the display
// has gone since (before Qt reached it, or while Qt set up its connection),
// the session ended under the launch, and that end is status 1, as when the
// display goes later. Any other fatal message stays Qt's.
//
// Main thread; made just before the application object and gone once it is
// made. One at a time: Qt has one message handler per process.
class DisplayLossAtStart {
public:
    // `displayReachable` says whether the display can be reached now.
    explicit DisplayLossAtStart(std::function<bool()> displayReachable);
    ~DisplayLossAtStart();
    DisplayLossAtStart(const DisplayLossAtStart&) = delete;
    DisplayLossAtStart& operator=(const DisplayLossAtStart&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::function<bool()> displayReachable_;
    QtMessageHandler previous_;
};

}  // namespace vel
