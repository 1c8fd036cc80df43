#include "platform/input/XTestConnection.hpp"
#include "platform/x11/XConnectionLock.hpp"
#include "platform/x11/XcbConnection.hpp"

#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <barrier>
#include <thread>
#include <vector>

namespace vel {
namespace {

// The host's components open their connections from queues of their own at
// a session's start; libXau's authority-file name is one buffer for the
// whole process. Eight threads open and close at the same moment, round
// after round, through the openers the host has; the sanitizers watch the
// buffer while they do.
TEST(XConnections, EightThreadsOpenAndCloseAtOnceThroughEveryOpener) {
    VELMORA_START_XVFB(server, {640, 480, false});
    const std::string display = server->display();
    constexpr int threads = 8;
    constexpr int rounds = 200;
    std::barrier together(threads);
    std::atomic<int> opened{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> openers;
    for (int t = 0; t < threads; ++t) {
        openers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                together.arrive_and_wait();
                try {
                    switch ((t + round) % 3) {
                        case 0: XcbConnection::open(display); break;
                        case 1: XTestConnection{display}; break;
                        default: {
                            auto* c = connectToX(display.c_str(), nullptr);
                            const bool broken = xcb_connection_has_error(c) != 0;
                            disconnectFromX(c);
                            if (broken) throw std::runtime_error("no connection");
                        }
                    }
                    ++opened;
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    for (auto& opener : openers) opener.join();
    EXPECT_EQ(opened.load(), threads * rounds);
    EXPECT_EQ(failed.load(), 0);
}

}  // namespace
}  // namespace vel
