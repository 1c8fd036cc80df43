/*
 * Runs the main queue on a real Qt event loop and checks the order of tasks, timer deadlines,
 * cancelling and what is left after the queue is destroyed. Each test queues its work first,
 * including a task that quits the loop, then runs the loop and inspects the results once it has
 * ended.
 */
#include "host/shell/QtMainQueue.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

using namespace vel;

namespace {

// Each case gets its own application object and a watchdog that ends the
// event loop should the case's own quit never come.
struct QtLoop {
    // These come before the application because it keeps a reference to argc and uses argv for as
    // long as it lives.
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};

    void run(int limitMs = 5000) {
        // Any exit code other than 0 would do; it lets the assertion tell a timeout from a normal
        // quit.
        QTimer::singleShot(limitMs, &app, [] { QCoreApplication::exit(99); });
        ASSERT_EQ(QCoreApplication::exec(), 0) << "the event loop hit its watchdog";
    }
};

}  // namespace

TEST(QtMainQueue, TasksFromAnyThreadRunInOrderOnTheLoopThread) {
    QtLoop loop;
    QtMainQueue queue;
    std::vector<int> order;
    std::atomic<bool> wrongThread{false};
    std::thread other([&] {
        EXPECT_FALSE(queue.isCurrent());
        // The index is captured by value since the loop moves on before the task runs. The vector
        // needs no lock: tasks touch it on the loop's thread, and the test reads it after the loop
        // has ended.
        for (int i = 0; i < 100; ++i) queue.async([&, i] {
            if (!queue.isCurrent()) wrongThread = true;
            order.push_back(i);
        });
        // Queued last, so with order kept all 100 tasks have run before the loop quits.
        queue.async([] { QCoreApplication::exit(0); });
    });
    loop.run();
    other.join();
    EXPECT_FALSE(wrongThread);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(QtMainQueue, TimersFireByDeadlineAndNeverEarly) {
    QtLoop loop;
    QtMainQueue queue;
    std::vector<int> order;
    const auto start = SteadyClock::now();
    TimePoint firedLate{}, firedEarly{};
    // The later deadline is queued first, so the order 1, 2 can come only from the deadlines.
    queue.after(seconds(0.08), [&] {
        firedLate = SteadyClock::now();
        order.push_back(2);
        QCoreApplication::exit(0);
    });
    queue.after(seconds(0.02), [&] {
        firedEarly = SteadyClock::now();
        order.push_back(1);
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Only the lower bound is checked, as a busy machine may fire a timer late.
    EXPECT_GE(firedEarly - start, seconds(0.02));
    EXPECT_GE(firedLate - start, seconds(0.08));
}

TEST(QtMainQueue, CancelFromAnotherThreadStopsATimerAndARepeatingOneStopsItself) {
    QtLoop loop;
    QtMainQueue queue;
    bool cancelledRan = false;
    auto doomed = queue.after(seconds(0.05), [&] { cancelledRan = true; });
    // Joined before the loop starts, so the cancel is complete before the timer could fire.
    std::thread([&] { doomed.cancel(); }).join();

    int ticks = 0;
    TimerHandle repeating;
    // The handle is declared beforehand so that the callback can cancel it by reference. At 5 ms a
    // tick, 150 ms leaves room for about 30 ticks, so stopping at 5 is the cancel's doing.
    repeating = queue.every(seconds(0.005), seconds(0.005), [&] {
        if (++ticks == 5) repeating.cancel();
    });
    queue.after(seconds(0.15), [] { QCoreApplication::exit(0); });
    loop.run();
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(doomed.isActive());
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(repeating.isActive());
}

TEST(QtMainQueue, ATimerDiesWithTheQueueAndItsHandleStaysSafe) {
    QtLoop loop;
    bool timerRan = false;
    TimerHandle left;
    {
        QtMainQueue queue;
        left = queue.after(seconds(0.01), [&] { timerRan = true; });
        QCoreApplication::processEvents();  // arms the timer
    }
    // Waits well past the timer's 10 ms, so one that outlived its queue would have set the flag.
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    loop.run();
    left.cancel();
    EXPECT_FALSE(timerRan);
}
