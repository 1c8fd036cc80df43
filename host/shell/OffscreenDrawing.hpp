#pragma once

#include <memory>

namespace vel {

// What Qt needs to draw text in a process without windows: a
// QGuiApplication on Qt's offscreen platform. A headless host draws app
// icons (SVG files may hold text), status pictures and the test pattern on
// its workers, and Qt's font database aborts the process when text is drawn
// without one. The application is made here and never runs its event loop:
// a headless host's main queue stays its own. Make it on the main thread
// before anything draws, and end it after every thread that draws has
// ended.
class OffscreenDrawing {
public:
    OffscreenDrawing();
    ~OffscreenDrawing();
    OffscreenDrawing(const OffscreenDrawing&) = delete;
    OffscreenDrawing& operator=(const OffscreenDrawing&) = delete;

private:
    struct Application;
    std::unique_ptr<Application> application_;
};

}  // namespace vel
