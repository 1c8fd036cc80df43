#include "kit/base/AsioQueue.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace vel {

AsioQueue::AsioQueue(std::string label)
    : label_(std::move(label)),
      context_(std::make_shared<asio::io_context>(1)),
      work_(asio::make_work_guard(*context_)) {
    // The context makes its timer service (and the reactor under it) with
    // its first timer. Timers are made from any thread, and two first ones
    // at once would both make it: the one made twice is torn down under the
    // reactor's lock while the other thread holds the scheduler's, an order
    // that can deadlock. One timer made here, on one thread, settles that.
    asio::steady_timer first(*context_);
}

AsioQueue::~AsioQueue() = default;

void AsioQueue::async(std::function<void()> task) {
    asio::post(*context_, std::move(task));
}

namespace {

struct AsioTimer : std::enable_shared_from_this<AsioTimer> {
    AsioTimer(asio::io_context& context, std::shared_ptr<TimerHandle::State> state,
              std::function<void()> task, Duration period)
        : timer(context), state(std::move(state)), task(std::move(task)), period(period) {}

    void arm(TimePoint deadline) {
        timer.expires_at(deadline);
        timer.async_wait([self = shared_from_this(), deadline](const asio::error_code& error) {
            self->fire(error, deadline);
        });
    }

    void fire(const asio::error_code& error, TimePoint deadline) {
        if (error || state->cancelled.load()) {
            state->finished = true;
            return;
        }
        if (period == Duration::zero()) {
            state->finished = true;
            task();
            task = nullptr;
            return;
        }
        task();
        if (state->cancelled.load()) {
            state->finished = true;
            return;
        }
        auto next = deadline + period;
        const auto current = SteadyClock::now();
        while (next <= current) next += period;
        arm(next);
    }

    asio::steady_timer timer;
    std::shared_ptr<TimerHandle::State> state;
    std::function<void()> task;
    Duration period;
};

TimerHandle schedule(const std::shared_ptr<asio::io_context>& context, TimePoint deadline,
                     Duration period, std::function<void()> task) {
    auto state = std::make_shared<TimerHandle::State>();
    auto timer = std::make_shared<AsioTimer>(*context, state, std::move(task), period);
    std::weak_ptr<AsioTimer> weakTimer = timer;
    std::weak_ptr<asio::io_context> weakContext = context;
    // steady_timer is not thread-safe: the early wake-up is posted to the queue.
    state->wake = [weakContext, weakTimer] {
        auto ctx = weakContext.lock();
        if (!ctx) return;
        asio::post(*ctx, [weakTimer] {
            if (auto t = weakTimer.lock()) t->timer.cancel();
        });
    };
    asio::post(*context, [timer, deadline] { timer->arm(deadline); });
    return TimerHandle(state);
}

}  // namespace

TimerHandle AsioQueue::after(Duration delay, std::function<void()> task) {
    return schedule(context_, now() + delay, Duration::zero(), std::move(task));
}

TimerHandle AsioQueue::every(Duration delay, Duration period, std::function<void()> task) {
    if (period <= Duration::zero()) period = std::chrono::milliseconds(1);
    return schedule(context_, now() + delay, period, std::move(task));
}

bool AsioQueue::isCurrent() const {
    return runner_.load() == std::this_thread::get_id();
}

void AsioQueue::runHere() {
    runner_ = std::this_thread::get_id();
    context_->run();
    runner_ = std::thread::id{};
}

void AsioQueue::stopContext() {
    work_.reset();
    context_->stop();
}

}  // namespace vel
