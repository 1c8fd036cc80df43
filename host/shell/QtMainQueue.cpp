#include "host/shell/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace vel {

namespace {

// One scheduled task. Lives on the main thread once armed; other threads
// reach it only through queued calls on the context.
struct QtTimer : std::enable_shared_from_this<QtTimer> {
    QtTimer(std::shared_ptr<TimerHandle::State> state, std::function<void()> task, Duration period)
        : state(std::move(state)), task(std::move(task)), period(period) {}

    void arm(QObject* context, TimePoint at) {
        deadline = at;
        if (!timer) {
            timer = new QTimer(context);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            // The connection holds the timer's only lasting reference: it goes
            // with the QTimer, which goes with the queue or when finished.
            QObject::connect(timer, &QTimer::timeout, context, [self = shared_from_this(), context] {
                self->fire(context);
            });
        }
        restart();
    }

    void restart() {
        const auto left = deadline - SteadyClock::now();
        // Qt counts whole milliseconds; rounding up never fires before the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(left, Duration::zero()));
        timer->start(static_cast<int>(std::min<std::int64_t>(ms.count(), 0x7fffffff)));
    }

    void fire(QObject* context) {
        if (state->cancelled.load()) return finish();
        if (SteadyClock::now() < deadline) return restart();
        if (period == Duration::zero()) {
            auto run = std::move(task);
            finish();
            run();
            return;
        }
        task();
        if (state->cancelled.load()) return finish();
        auto next = deadline + period;
        const auto current = SteadyClock::now();
        while (next <= current) next += period;
        arm(context, next);
    }

    void finish() {
        state->finished = true;
        task = nullptr;
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
    }

    std::shared_ptr<TimerHandle::State> state;
    std::function<void()> task;
    Duration period;
    TimePoint deadline{};
    QPointer<QTimer> timer;
};

}  // namespace

// Posting to the context from any thread, also after the queue is gone
// (a timer handle may outlive it): the pointer is cleared under the lock.
struct QtMainQueue::Poster {
    std::mutex mutex;
    QObject* context = nullptr;

    void post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        if (context) QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    }
};

QtMainQueue::QtMainQueue()
    : thread_(std::this_thread::get_id()), context_(std::make_unique<QObject>()), poster_(std::make_shared<Poster>()) {
    poster_->context = context_.get();
}

QtMainQueue::~QtMainQueue() {
    {
        std::lock_guard lock(poster_->mutex);
        poster_->context = nullptr;
    }
    context_.reset();
}

void QtMainQueue::async(std::function<void()> task) {
    poster_->post(std::move(task));
}

TimerHandle QtMainQueue::after(Duration delay, std::function<void()> task) {
    return schedule(now() + delay, Duration::zero(), std::move(task));
}

TimerHandle QtMainQueue::every(Duration delay, Duration period, std::function<void()> task) {
    if (period <= Duration::zero()) period = std::chrono::milliseconds(1);
    return schedule(now() + delay, period, std::move(task));
}

TimerHandle QtMainQueue::schedule(TimePoint deadline, Duration period, std::function<void()> task) {
    auto state = std::make_shared<TimerHandle::State>();
    auto timer = std::make_shared<QtTimer>(state, std::move(task), period);
    QObject* context = context_.get();
    std::weak_ptr<QtTimer> weak = timer;
    // QTimer belongs to the main thread: a cancel from elsewhere is posted there.
    state->wake = [poster = std::weak_ptr<Poster>(poster_), weak] {
        if (auto p = poster.lock()) p->post([weak] {
            if (auto t = weak.lock()) t->finish();
        });
    };
    poster_->post([timer, context, deadline] {
        if (timer->state->cancelled.load()) return timer->finish();
        timer->arm(context, deadline);
    });
    return TimerHandle(state);
}

}  // namespace vel
