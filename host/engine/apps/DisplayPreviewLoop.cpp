#include "host/engine/apps/DisplayPreviewLoop.hpp"

#include "host/media/JpegEncoding.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/DisplayPreview.hpp"

#include <algorithm>

namespace vel {

std::shared_ptr<DisplayPreviewLoop> DisplayPreviewLoop::make(std::shared_ptr<Queue> queue,
                                                             std::shared_ptr<Queue> worker, Hooks hooks) {
    return std::shared_ptr<DisplayPreviewLoop>(new DisplayPreviewLoop(std::move(queue), std::move(worker), std::move(hooks)));
}

DisplayPreviewLoop::DisplayPreviewLoop(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker, Hooks hooks)
    : queue_(std::move(queue)), worker_(std::move(worker)), hooks_(std::move(hooks)) {}

void DisplayPreviewLoop::cancel() {
    VEL_ON_QUEUE(*queue_);
    if (run_) run_->cancelled = true;
    run_.reset();
    waiting_.reset();
    sleep_.cancel();
}

void DisplayPreviewLoop::set(std::int64_t pixels, bool off, const std::shared_ptr<PhoneLink>& target) {
    VEL_ON_QUEUE(*queue_);
    cancel();
    if (off) return;
    run_ = std::make_shared<Run>();
    run_->side = std::clamp(pixels, smallestSide, largestSide);
    run_->target = target;
    runCycle(run_);
}

namespace {

// Goes with the media source's answer, and tells the loop, on its queue,
// once the source is done with it: answered, or dropped unanswered (a
// capture that went with its display server).
struct StillsOut {
    std::function<void()> back;
    ~StillsOut() { back(); }
};

}  // namespace

void DisplayPreviewLoop::runCycle(const std::shared_ptr<Run>& run) {
    if (run->cancelled) return;
    if (stillsOut_) {
        // A phone that asks again and again must not line up captures:
        // this cycle starts once the stills asked for before are back.
        waiting_ = run;
        return;
    }
    stillsOut_ = true;
    const double started = queue_->uptime();
    std::weak_ptr<DisplayPreviewLoop> weak = weak_from_this();
    // The stills arrive on the media source's queue; encoding happens on the
    // worker so capture is not held up, and sending back here.
    // The queues are held weakly too: the callback may wait in a queue's
    // own timers, which must not keep that queue alive.
    std::weak_ptr<Queue> weakWorker = worker_, weakQueue = queue_;
    auto out = std::make_shared<StillsOut>();
    out->back = [weak, weakQueue] {
        if (auto queue = weakQueue.lock()) {
            queue->async([weak] {
                if (auto self = weak.lock()) self->stillsBack();
            });
        }
    };
    hooks_.stills(run->side, [weak, run, started, weakWorker, weakQueue, out](std::vector<DisplayStill> stills) {
        auto worker = weakWorker.lock();
        if (!worker || run->cancelled) return;
        worker->async([weak, run, started, weakQueue, stills = std::move(stills)] {
            std::vector<std::pair<std::uint32_t, Bytes>> jpegs;
            for (const auto& still : stills) {
                if (run->cancelled) return;
                if (!still.image) continue;
                if (auto jpeg = encodeJPEG(*still.image, jpegQuality)) jpegs.emplace_back(still.displayID, std::move(*jpeg));
            }
            auto queue = weakQueue.lock();
            if (!queue) return;
            queue->async([weak, run, started, jpegs = std::move(jpegs)]() mutable {
                if (auto self = weak.lock()) self->deliver(run, started, std::move(jpegs));
            });
        });
    });
}

void DisplayPreviewLoop::stillsBack() {
    stillsOut_ = false;
    if (auto run = std::move(waiting_)) runCycle(run);
}

void DisplayPreviewLoop::deliver(const std::shared_ptr<Run>& run, double started,
                                 std::vector<std::pair<std::uint32_t, Bytes>> jpegs) {
    if (run->cancelled) return;
    auto target = run->target.lock();
    if (target && hooks_.streaming() == target.get()) {
        for (const auto& [display, jpeg] : jpegs) {
            target->send(MessageType::displayPreview, DisplayPreview::encode(display, jpeg));
        }
    }
    const double wait = std::max(started + cycle - queue_->uptime(), shortestSleep);
    std::weak_ptr<DisplayPreviewLoop> weak = weak_from_this();
    sleep_ = queue_->after(seconds(wait), [weak, run] {
        if (auto self = weak.lock()) self->runCycle(run);
    });
}

}  // namespace vel
