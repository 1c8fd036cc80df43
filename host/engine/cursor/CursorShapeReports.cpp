/*
 * Sends the pointer shapes the watcher reports to the streaming phone, encoded, through the engine
 * link. The watch is started again when a returned display server is ready. Without a watcher,
 * starting and stopping do nothing.
 */
#include "host/engine/cursor/CursorShapeReports.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "host/engine/session/MainQueuePart.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

std::shared_ptr<CursorShapeReports> CursorShapeReports::make(std::shared_ptr<Queue> main,
                                                             std::shared_ptr<CursorShapeWatcher> watcher,
                                                             EngineLink& link) {
    std::shared_ptr<CursorShapeReports> reports(new CursorShapeReports(std::move(main), std::move(watcher), link));
    // Registered with a weak pointer, so the event board does not keep the reports alive.
    restartWhenDisplayServerReady(link, reports->main_, std::weak_ptr(reports), &CursorShapeReports::start);
    return reports;
}

void CursorShapeReports::start() {
    VEL_ON_QUEUE(*main_);
    if (!watcher_) return;
    // The watcher's queue may report after this is gone.
    watcher_->setOnChange([weak = weak_from_this()](CursorShape shape) {
        if (auto self = weak.lock()) self->link_->sendLater(MessageType::cursorShape, shape.encoded());
    });
    // Started after the handler is set, so the first shape has somewhere to go.
    watcher_->start();
}

void CursorShapeReports::stop() {
    VEL_ON_QUEUE(*main_);
    if (watcher_) watcher_->stop();
}

}  // namespace vel
