// The tray application's watch on its X display, with Qt on an X server of
// the test's own that is killed under it: work due in the loop turn that
// finds the display gone never runs, and Qt reaching the dead display
// through Xlib ends the process after the stop instead of returning into Qt.

#include "host/shell/DisplayLossWatch.hpp"
#include "host/shell/QtMainQueue.hpp"
#include "kit/base/UniqueFd.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <unistd.h>
#include <xcb/xcb.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace vel {
namespace {

using namespace std::chrono_literals;

// Qt on the X server given, as the tray application runs it.
struct XcbApplication {
    int argc = 1;
    char name[6] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;

    explicit XcbApplication(const std::string& display) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("QT_NO_GLIB");
#if defined(__SANITIZE_ADDRESS__)
        // Qt closes its Xlib display only while the connection is sound, so
        // the one these tests break stays allocated at exit: Qt's, not ours.
        __lsan::ScopedDisabler qtsDisplay;
#endif
        app = std::make_unique<QApplication>(argc, argv);
    }

    // Waits, without turning Qt's loop, until Qt's connection has seen the
    // server go (its reader thread marks it broken).
    static bool waitUntilBroken() {
        auto* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        return testing::waitUntil([connection] { return xcb_connection_has_error(connection) != 0; });
    }
};

// Work of each kind the loop runs, made due before the server goes.
struct DueWork {
    const char* name;
    // Makes `ran` due in the loop's next turn; what it returns lives as long
    // as the work may run.
    std::function<std::shared_ptr<void>(QtMainQueue& main, std::function<void()> ran)> schedule;
};

void PrintTo(const DueWork& work, std::ostream* out) { *out << work.name; }

class WorkDueWhenTheDisplayGoes : public ::testing::TestWithParam<DueWork> {};

TEST_P(WorkDueWhenTheDisplayGoes, NeverRunsInTheTurnThatFindsItGone) {
    VELMORA_START_XVFB(server, testing::XvfbServer::Options{});
    XcbApplication qt(server->display());
    QtMainQueue main;
    int losses = 0;
    bool ran = false;
    const auto watch = DisplayLossWatch::install([&] { ++losses; });
    ASSERT_TRUE(watch) << "Qt's X source was not found in glib's loop";
    // Work that would touch the display, were it Qt's window or painting.
    const auto keep = GetParam().schedule(main, [&] { ran = true; });

    server->kill();
    ASSERT_TRUE(XcbApplication::waitUntilBroken());
    QCoreApplication::processEvents();
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(ran) << "Qt work ran on the dead display in the turn that found it gone";

    // Later turns never hand Qt the dead connection (Qt would end the
    // process) and never report the loss again.
    QCoreApplication::processEvents();
    EXPECT_EQ(losses, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkDueWhenTheDisplayGoes,
    ::testing::Values(
        DueWork{"a main-queue task",
                [](QtMainQueue& main, std::function<void()> ran) -> std::shared_ptr<void> {
                    main.async(std::move(ran));
                    return nullptr;
                }},
        DueWork{"a timer that is due",
                [](QtMainQueue&, std::function<void()> ran) -> std::shared_ptr<void> {
                    auto timer = std::make_shared<QTimer>();
                    timer->setSingleShot(true);
                    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [ran = std::move(ran)] { ran(); });
                    const auto due = SteadyClock::now() + 1ms;
                    timer->start(1ms);
                    testing::waitUntil([due] { return SteadyClock::now() > due; });
                    return timer;
                }},
        DueWork{"a socket with data to read",
                [](QtMainQueue&, std::function<void()> ran) -> std::shared_ptr<void> {
                    int ends[2];
                    if (::pipe(ends) != 0) return nullptr;
                    struct Pipe {
                        UniqueFd read, write;
                        std::unique_ptr<QSocketNotifier> notifier;
                    };
                    auto pipe = std::make_shared<Pipe>(Pipe{UniqueFd(ends[0]), UniqueFd(ends[1]), nullptr});
                    pipe->notifier = std::make_unique<QSocketNotifier>(pipe->read.get(), QSocketNotifier::Read);
                    QObject::connect(pipe->notifier.get(), &QSocketNotifier::activated, pipe->notifier.get(),
                                     [ran = std::move(ran)] { ran(); });
                    const char byte = 1;
                    if (::write(pipe->write.get(), &byte, 1) != 1) return nullptr;
                    return pipe;
                }}),
    [](const auto& info) {
        switch (info.index) {
            case 0: return std::string("MainQueueTask");
            case 1: return std::string("Timer");
            default: return std::string("Socket");
        }
    });

// A window made after the server has gone, before the loop had a turn to
// see it: Qt names the window's machine through Xlib, which finds the
// connection broken inside that call.
TEST(DisplayLossWatchDeathTest, QtReachingTheDeadDisplayThroughXlibEndsTheProcessAfterTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string whyNot;
            auto server = testing::XvfbServer::start({}, &whyNot);
            if (!server) {
                std::fprintf(stderr, "no private X server: %s\n", whyNot.c_str());
                std::_Exit(2);
            }
            XcbApplication qt(server->display());
            const auto watch = DisplayLossWatch::install([] { std::fputs("stopped in order\n", stderr); });
            if (!watch) std::_Exit(3);
            server->kill();
            if (!XcbApplication::waitUntilBroken()) std::_Exit(4);
            QWidget window;
            window.setWindowTitle("after the end");
            window.show();
            std::fputs("returned into Qt\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "stopped in order");
}

}  // namespace
}  // namespace vel
