/*
 * Checks the task queues and the observable value Published. ManualQueue runs tasks on the calling
 * thread and has a virtual clock, so its tests can expect exact times. SerialQueue has a thread of
 * its own and real time, so its tests wait on promises, with generous limits where timers are
 * involved. AsioMainQueue runs on the thread that calls run().
 */
#include "kit/base/ManualQueue.hpp"
#include "kit/base/Published.hpp"
#include "kit/base/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace vel;
using namespace std::chrono_literals;

TEST(ManualQueue, runsTasksInOrderOnlyWhenTold) {
    ManualQueue queue;
    std::vector<int> order;
    queue.async([&] { order.push_back(1); });
    queue.async([&] {
        order.push_back(2);
        EXPECT_TRUE(queue.isCurrent());
        // A task posted by a running task is still part of the same runUntilIdle, which is why it
        // counts three.
        queue.async([&] { order.push_back(3); });
    });
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualQueue, timersFireAtTheirVirtualDeadlines) {
    ManualQueue queue;
    const auto start = queue.now();
    std::vector<std::pair<int, Duration>> fired;
    queue.after(10s, [&] { fired.push_back({10, queue.now() - start}); });
    queue.after(seconds(0.25), [&] { fired.push_back({0, queue.now() - start}); });
    auto cancelled = queue.after(5s, [&] { fired.push_back({5, queue.now() - start}); });
    cancelled.cancel();
    // At 9 s only the timer for 0.25 s has come due; the cancelled one would have fired at 5 s.
    // One more second reaches the 10 s timer exactly.
    queue.advance(9s);
    ASSERT_EQ(fired.size(), 1u);
    // Within the callback the clock shows the timer's own deadline, not the end of the advance.
    EXPECT_EQ(fired[0].second, seconds(0.25));
    EXPECT_FALSE(cancelled.isActive());
    queue.advance(1s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1], (std::pair<int, Duration>{10, 10s}));
    EXPECT_EQ(queue.pending(), 0u);
}

TEST(ManualQueue, repeatingTimerKeepsAbsoluteDeadlinesUntilCancelled) {
    ManualQueue queue;
    const auto start = queue.now();
    std::vector<Duration> ticks;
    // Declared before it is assigned so that the callback can capture it and cancel the timer from
    // within.
    TimerHandle timer;
    timer = queue.every(1s, 5s, [&] {
        ticks.push_back(queue.now() - start);
        if (ticks.size() == 3) timer.cancel();
    });
    queue.advance(60s);
    EXPECT_EQ(ticks, (std::vector<Duration>{1s, 6s, 11s}));
}

// A queue held up by a long task runs a repeating timer once, late, and then
// at its next time still to come, as the real queue's timer does: what the
// task owes for the missed times is its own to make up.
TEST(ManualQueue, aStalledRepeatingTimerRunsOnceLateThenOnItsPeriod) {
    ManualQueue queue;
    const auto start = queue.now();
    std::vector<Duration> ticks;
    auto timer = queue.every(0s, 10s, [&] { ticks.push_back(queue.now() - start); });
    queue.runUntilIdle();
    // The times 10, 20 and 30 s pass during the stall and are made up by one run at 35 s. The next
    // run is at 40 s, on the original grid, not at 45 s.
    queue.stall(35s);
    queue.runUntilIdle();
    queue.advance(10s);
    EXPECT_EQ(ticks, (std::vector<Duration>{0s, 35s, 40s}));
    timer.cancel();
}

TEST(SerialQueue, runsOnItsOwnThreadInOrder) {
    SerialQueue queue("velmora.test");
    std::vector<int> order;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) queue.async([&, i] { order.push_back(i); });
    queue.async([&] {
        EXPECT_TRUE(queue.isCurrent());
        done.set_value();
    });
    // The promise is set by the last task posted, so by then the hundred before it have run.
    done.get_future().wait();
    EXPECT_FALSE(queue.isCurrent());
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, timersFireAndCancelledOnesDoNot) {
    SerialQueue queue("velmora.test");
    std::promise<void> fired;
    std::atomic<bool> cancelledRan{false};
    auto cancelled = queue.after(20ms, [&] { cancelledRan = true; });
    cancelled.cancel();
    // Due later than the cancelled timer, so once this one fires the other has had its chance to
    // run.
    queue.after(40ms, [&] { fired.set_value(); });
    EXPECT_EQ(fired.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(cancelledRan.load());
}

TEST(SerialQueue, repeatingTimerTicksUntilCancelled) {
    SerialQueue queue("velmora.test");
    std::atomic<int> ticks{0};
    std::promise<void> third;
    TimerHandle timer;
    // Ticks run on the queue's thread, so creating the timer there ensures that the handle is
    // assigned before the first tick can use it.
    queue.sync([&] {
        timer = queue.every(1ms, 2ms, [&] {
            if (++ticks == 3) {
                timer.cancel();
                third.set_value();
            }
        });
    });
    EXPECT_EQ(third.get_future().wait_for(5s), std::future_status::ready);
    // The third tick sets the promise while it is still running; the empty sync waits until it has
    // finished.
    queue.sync([] {});
    // Ten periods of 2 ms, time enough for a timer that wasn't really cancelled to tick again.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), 3);
}

TEST(SerialQueue, canBeDestroyedFromItsOwnTask) {
    auto queue = std::make_unique<SerialQueue>("velmora.test");
    std::promise<void> done, posted;
    // The task deletes the queue itself, so the unique_ptr must give up ownership first.
    auto* raw = queue.release();
    // Nothing may still be posting to a queue while it goes away.
    raw->async([raw, &done, wait = posted.get_future().share()] {
        // Holds the deletion back until async has returned on the posting thread.
        wait.wait();
        delete raw;
        done.set_value();
    });
    posted.set_value();
    EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST(AsioMainQueue, runsOnTheCallingThreadUntilStopped) {
    AsioMainQueue main;
    int ran = 0;
    main.async([&] {
        ++ran;
        EXPECT_TRUE(main.isCurrent());
    });
    main.after(10ms, [&] {
        ++ran;
        main.stop();
    });
    // Blocks until the timer calls stop(), with both callbacks running on this thread.
    main.run();
    EXPECT_EQ(ran, 2);
}

TEST(Published, notifiesSubscribersUntilTheSubscriptionEnds) {
    Published<int> value(1);
    std::vector<int> seen;
    {
        auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
        // Subscribing doesn't report the current value, so the 1 is never seen; assignment and
        // set() both notify.
        value = 2;
        value.set(3);
    }
    // The subscription ended with its scope, so 4 is stored but not reported.
    value = 4;
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(value.get(), 4);
}
