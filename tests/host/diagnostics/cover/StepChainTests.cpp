/*
 * Drives a StepChain on virtual time and checks the report file it goes with. A step passes
 * control on by calling its `next`, so a step that keeps it holds the chain until it is called or
 * the chain is stopped.
 */
#include "host/diagnostics/cover/CoverReportFile.hpp"
#include "host/diagnostics/cover/StepChain.hpp"
#include "kit/base/AtomicFile.hpp"
#include "kit/base/ManualQueue.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/FileBytes.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(StepChain, stepsRunInOrderWithWaitsInVirtualTimeAndStopSkipsTheRest) {
    ManualQueue queue;
    const auto start = queue.now();
    std::vector<std::pair<std::string, double>> log;
    const auto note = [&](std::string what) { log.emplace_back(std::move(what), toSeconds(queue.now() - start)); };
    // Keeps the second step's continuation, as a capture that hasn't answered would.
    StepChain::Next held;
    auto chain = StepChain::make(queue);
    chain->then([&](StepChain::Next next) { note("cover"), next(); })
        .wait(1)
        .then([&](StepChain::Next next) { note("capture"), held = next; })
        .wait(0.25)
        .then([&](StepChain::Next next) { note("never"), next(); });
    int finished = 0;
    chain->run([&] { note("finish"), ++finished; });
    queue.advance(seconds(5));
    // Although 5 s have passed, the third step hasn't run, since its wait starts after the held
    // call.
    EXPECT_EQ(log, (std::vector<std::pair<std::string, double>>{{"cover", 0}, {"capture", 1}}));

    // The capture failed: the rest is skipped, and a late answer changes nothing.
    chain->stop();
    held();
    queue.advance(seconds(5));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(log.back().first, "finish");
    // The entries are cover, capture and finish: stopping ran the finish, and the late call
    // neither revived the third step nor finished twice.
    EXPECT_EQ(log.size(), 3u);
}

TEST(CoverReportFile, writesTheLinesIntoAnExistingFolderAndNothingElsewhere) {
    vel::testing::TempFolder folder;
    ASSERT_TRUE(writeCoverReport(folder.path, {"watch on: true", "FAIL no display"}));
    const auto text = vel::testing::fileBytes(folder.path / "report.txt");
    ASSERT_TRUE(text);
    // Lines are joined by line breaks, with none after the last.
    EXPECT_EQ(std::string(textOf(*text)), "watch on: true\nFAIL no display");

    EXPECT_FALSE(writeCoverReport(folder.path / "missing", {"x"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing"));
}
