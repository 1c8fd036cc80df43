/*
 * Checks that a flood of log lines of one kind is cut short and later summed up in a single line,
 * without holding back other kinds. Time is the virtual time of a ManualQueue, so the windows pass
 * without waiting.
 */
#include "kit/base/LogLimiter.hpp"
#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vel;

namespace {

struct Limited {
    // The order of the members matters: limiter is built from queue and its callback fills lines,
    // so both must exist before it.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::vector<std::string> lines;
    LogLimiter limiter{queue, [this](const std::string& line) { lines.push_back(line); }, LogLimiter::Limits{}};

    void write(std::string kind, int count) {
        // The limiter is called from a task on the queue it was given.
        queue->async([this, kind, count] {
            for (int i = 0; i < count; ++i) limiter.write(kind, kind + " " + std::to_string(i));
        });
        queue->runUntilIdle();
    }
    void advance(double s) {
        queue->advance(seconds(s));
        queue->runUntilIdle();
    }
};

}  // namespace

TEST(LogLimiter, tenLinesOfAKindPerTenSecondsThenOneLineSaysHowManyWereLeftOut) {
    Limited l;
    l.write("rejected unknown device", 1000);
    l.write("input ignored", 3);
    // Ten of the 1000 lines pass, and all three of the other kind: 13.
    ASSERT_EQ(l.lines.size(), 13u);
    EXPECT_EQ(l.lines[9], "rejected unknown device 9");
    EXPECT_EQ(l.lines[10], "input ignored 0");

    l.advance(9.9);
    EXPECT_EQ(l.lines.size(), 13u);
    // This brings the time to 10.1 s, past the window's end; 1000 - 10 = 990 lines were left out.
    l.advance(0.2);
    ASSERT_EQ(l.lines.size(), 14u);
    EXPECT_EQ(l.lines[13], "left out 990 more \"rejected unknown device\" lines of the last 10 s");

    // A new window starts with the next line; a quiet kind says nothing.
    l.write("rejected unknown device", 11);
    // Ten of the eleven pass, 14 + 10 = 24, and the eleventh is reported when the window ends.
    EXPECT_EQ(l.lines.size(), 24u);
    l.advance(10);
    ASSERT_EQ(l.lines.size(), 25u);
    EXPECT_EQ(l.lines.back(), "left out 1 more \"rejected unknown device\" line of the last 10 s");
    l.advance(60);
    EXPECT_EQ(l.lines.size(), 25u);
}
