// The start of a Qt application on an X display that is not there, as when
// the session ends between the tray application's look at its display and
// Qt's connection to it.

#include "host/shell/DisplayLossAtStart.hpp"
#include "kit/base/Log.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vel {
namespace {

// Starts Qt on xcb at a display nobody serves, under the watch, and gives
// no status of its own: Qt's start cannot succeed there.
void startOnAMissingDisplay(bool reachable) {
    ::setenv("DISPLAY", testing::XvfbServer::unusedDisplay().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    Log::setSink([](std::string_view, std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    });
    DisplayLossAtStart watch([reachable] { return reachable; });
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::_Exit(0);
}

TEST(DisplayLossAtStartDeathTest, AStartWhoseDisplayIsGoneEndsWithStatusOneAndOtherFatalEndsStayQts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startOnAMissingDisplay(false), ::testing::ExitedWithCode(1), "before Velmora Host could start");
    // A display still there means Qt failed for a reason of its own.
    EXPECT_EXIT(startOnAMissingDisplay(true), ::testing::KilledBySignal(SIGABRT), "no Qt platform plugin");
}

}  // namespace
}  // namespace vel
