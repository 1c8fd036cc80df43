#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/media/CursorShapeWatcher.hpp"
#include "kit/base/Queue.hpp"
#include "kit/media/CursorShape.hpp"

#include <memory>

namespace vel {

// The streaming phone's reports of the pointer's picture. Lives on the main
// queue; the watcher (none where the pointer cannot be watched, as with the
// test pattern) reports on its own queue, and each shape reaches the
// streaming phone through the engine link. A phone streaming when the
// display server is back has the watch started again on the new server.
class CursorShapeReports : public std::enable_shared_from_this<CursorShapeReports> {
public:
    static std::shared_ptr<CursorShapeReports> make(std::shared_ptr<Queue> main,
                                                    std::shared_ptr<CursorShapeWatcher> watcher, EngineLink& link);

    void start();
    void stop();

private:
    CursorShapeReports(std::shared_ptr<Queue> main, std::shared_ptr<CursorShapeWatcher> watcher, EngineLink& link)
        : main_(std::move(main)), watcher_(std::move(watcher)), link_(link.keep()) {}

    std::shared_ptr<Queue> main_;
    std::shared_ptr<CursorShapeWatcher> watcher_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
