#pragma once

#include "kit/base/SerialQueue.hpp"
#include "kit/media/CursorShape.hpp"
#include "platform/capture/CursorImage.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vel {

// Reports every new picture of the pointer, for a phone that draws the
// pointer itself. The X server says when the pointer's picture changes
// (XFixes cursor notify); the watcher compares size, hot spot and pixels
// with the last one it saw and reports only a real change, and at start it
// reports what the pointer looks like now. The shape is reported while the
// host hides the pointer too: the phone still draws it.
//
// Runs on its own queue "velmora.cursor" with a connection of its own;
// `onChange` is called there (the engine hops to its queue). start and stop
// may be called from any thread. A lost X connection ends the watch quietly
// until the next start.
class CursorShapeWatcher : public std::enable_shared_from_this<CursorShapeWatcher> {
public:
    struct Options {
        std::optional<std::string> display;  // none: $DISPLAY
    };

    static std::shared_ptr<CursorShapeWatcher> make(Options options = {});
    ~CursorShapeWatcher();

    void setOnChange(std::function<void(CursorShape)> handler);
    // Stops first, then watches and reports the current shape.
    void start();
    // Forgets the last shape, so the next start reports it again.
    void stop();

    struct Watch;

private:
    explicit CursorShapeWatcher(Options options);
    // Throws X11Error when the connection is lost.
    void drain();
    void report(const CursorImage& image);

    const Options options_;
    std::shared_ptr<SerialQueue> queue_;

    std::mutex mutex_;
    std::function<void(CursorShape)> onChange_;

    // On the queue only.
    std::unique_ptr<Watch> watch_;
    std::optional<CursorImage> last_;
};

}  // namespace vel
