#include "host/shell/Relaunch.hpp"
#include "host/shell/SignalPipe.hpp"
#include "host/shell/SingleInstance.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace std::chrono_literals;

namespace {

struct QtLoop {
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};

    // Runs the loop until `done` holds or 10 s have gone.
    bool runUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

}  // namespace

TEST(SingleInstance, ALaterLaunchAsksTheFirstToReopenAndGetsNothing) {
    QtLoop qt;
    vel::testing::TempFolder folder;
    int reopened = 0;
    auto first = SingleInstance::claim(folder.path / "velmora-host", [&] { ++reopened; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::filesystem::status(folder.path / "velmora-host").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The second launch blocks while it asks; the first answers on its own
    // thread's loop, so the ask runs beside it here.
    std::unique_ptr<SingleInstance> second;
    std::atomic<bool> asked = false;
    std::thread later([&] {
        second = SingleInstance::claim(folder.path / "velmora-host", [] {});
        asked = true;
    });
    EXPECT_TRUE(qt.runUntil([&] { return asked && reopened == 1; }));
    later.join();
    EXPECT_EQ(second, nullptr);

    // Once the first has gone, the next launch is the first again.
    first.reset();
    EXPECT_NE(SingleInstance::claim(folder.path / "velmora-host", [] {}), nullptr);
}

TEST(SignalPipe, TerminationSignalsArriveOnTheLoopAndTheDefaultsComeBack) {
    QtLoop qt;
    std::vector<int> seen;
    {
        SignalPipe pipe([&](int signal) { seen.push_back(signal); });
        ASSERT_TRUE(pipe.installed());
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        EXPECT_TRUE(qt.runUntil([&] { return seen.size() == 2; }));
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP}));
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(Relaunch, TheNewProcessStartsOnlyAfterTheOldOneIsGoneWithTheSameOptions) {
    vel::testing::TempFolder folder;
    const auto marker = folder.path / "started";
    // A stand-in for the executable, in a folder whose name the shell must
    // not read as script text.
    const auto bin = folder.path / "a b;$(touch pwned)";
    std::filesystem::create_directories(bin);
    const auto program = bin / "host";
    // It writes its arguments one a line, whole or not at all.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << marker.string() << ".part' && mv '"
                           << marker.string() << ".part' '" << marker.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const pid_t old = ::fork();
    if (old == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::vector<std::string> options{"--store", "/home/a/My Store", "--name", "$(touch pwned)"};
    ASSERT_TRUE(startRelaunch(program, options, old));
    std::this_thread::sleep_for(600ms);  // three polls: the old one still runs
    EXPECT_FALSE(std::filesystem::exists(marker));
    ::kill(old, SIGKILL);
    ::waitpid(old, nullptr, 0);
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::ifstream written(marker);
    std::vector<std::string> seen;
    for (std::string line; std::getline(written, line);) seen.push_back(line);
    EXPECT_EQ(seen, options);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(bin / "pwned"));

    // The options come from the command line this host started with; a
    // relaunch the user asked for is never a start at login.
    EXPECT_EQ(relaunchArguments({"/usr/bin/VelmoraHost", "--launched-at-login", "--store", "/s", "--port", "7702"}),
              (std::vector<std::string>{"--store", "/s", "--port", "7702"}));
}
