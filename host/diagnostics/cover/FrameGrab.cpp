#include "host/diagnostics/cover/FrameGrab.hpp"

#include <memory>

namespace vel {

void FrameGrab::accept(QImage image) {
    std::lock_guard lock(mutex_);
    ++count_;
    latest_ = GrabbedFrame{count_, std::move(image)};
}

std::optional<GrabbedFrame> FrameGrab::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

namespace {

constexpr int polls = 30;
constexpr double pollEvery = 0.1;

struct FrameWait {
    int after;
    std::function<std::optional<GrabbedFrame>()> latest;
    std::function<void(std::optional<GrabbedFrame>)> done;
    int polled = 0;
};

void poll(std::shared_ptr<FrameWait> wait, Queue& queue) {
    queue.after(seconds(pollEvery), [wait, &queue] {
        ++wait->polled;
        auto frame = wait->latest();
        const int newerThan = wait->after > 0 ? wait->after + 1 : 0;
        if (frame && frame->number > newerThan) return wait->done(std::move(frame));
        if (wait->polled < polls) return poll(wait, queue);
        frame = wait->latest();
        if (frame && frame->number > wait->after) return wait->done(std::move(frame));
        wait->done(std::nullopt);
    });
}

}  // namespace

void waitForFrame(int after, std::function<std::optional<GrabbedFrame>()> latest, Queue& queue,
                  std::function<void(std::optional<GrabbedFrame>)> done) {
    poll(std::make_shared<FrameWait>(FrameWait{after, std::move(latest), std::move(done)}), queue);
}

}  // namespace vel
