/*
 * Checks the counts and percentiles that latencyFigures derives from a list of picture times,
 * where an empty optional stands for a lost picture. A table covers lists with at least one
 * arrival, and a second test covers a list with none.
 */
#include "bench/LatencyFigures.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vel::testing;

namespace {

// `count` pictures of 1, 2, … ms, with every `gap`-th one lost instead.
std::vector<std::optional<double>> pictures(int count, int gap = 0) {
    std::vector<std::optional<double>> result;
    for (int i = 1; i <= count; ++i) {
        // With count 600 and gap 100, the pictures 100, 200 and so on to 600 are lost, which
        // leaves 594 times with 599 as the largest.
        result.push_back(gap > 0 && i % gap == 0 ? std::nullopt : std::optional(double(i)));
    }
    return result;
}

}  // namespace

TEST(LatencyFigures, lostPicturesAreCountedApartAndThePercentilesAreOverThoseThatArrived) {
    struct Case {
        std::string what;
        std::vector<std::optional<double>> pictures;
        std::size_t arrived, dropped;
        double p50, p99, max;
    };
    // The expected percentiles are the sorted arrivals at index n * p, rounded down from zero: of
    // 594 arrivals, p50 is index 297, which holds 301, and p99 is index 588, which holds 594.
    const Case cases[] = {
        {"none lost", pictures(100), 100, 0, 51, 100, 100},
        // One in a hundred lost, as a busy pipeline does: p99 stays a time.
        {"1 % lost", pictures(600, 100), 594, 6, 301, 594, 599},
        {"unsorted, with losses between", {5.0, std::nullopt, 1.0, std::nullopt, 3.0}, 3, 2, 3, 5, 5},
        {"one arrived", {std::nullopt, 7.5}, 1, 1, 7.5, 7.5, 7.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto figures = latencyFigures(c.pictures);
        EXPECT_EQ(figures.arrived, c.arrived);
        EXPECT_EQ(figures.dropped, c.dropped);
        EXPECT_EQ(figures.p50, c.p50);
        EXPECT_EQ(figures.p99, c.p99);
        EXPECT_EQ(figures.max, c.max);
    }
}

TEST(LatencyFigures, withNothingArrivedThereIsNoTime) {
    const auto figures = latencyFigures({std::nullopt, std::nullopt});
    EXPECT_EQ(figures.arrived, 0u);
    EXPECT_EQ(figures.dropped, 2u);
    EXPECT_FALSE(figures.p50 || figures.p99 || figures.max);
}
