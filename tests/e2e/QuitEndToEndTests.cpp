#include "kit/mac/StatusRequest.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// How many rounds, and which host: a few of this build's by default;
// VELMORA_QUIT_RUNS and VELMORA_QUIT_HOST run the same rounds against any
// other build (a Release host, fifty times).
int rounds() {
    const char* runs = std::getenv("VELMORA_QUIT_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 4;
}
std::string hostBinary() {
    const char* host = std::getenv("VELMORA_QUIT_HOST");
    return host && *host ? host : VELMORA_HOST_BINARY;
}

// What the host said last, sanitizer reports included.
std::string lastLines(ChildProcess& host) {
    const auto lines = host.drain(2s);
    std::string text;
    for (auto i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

}  // namespace

// A phone pairs, streams and asks for 30 pictures and icons; the host is
// told to quit between at once and 100 ms later, while that work is under
// way. It ends with status 0 every time.
TEST(QuitEndToEnd, aHostToldToQuitMidWorkEndsWithStatusZero) {
    const int runs = rounds();
    for (int run = 0; run < runs; ++run) {
        const auto delay = std::chrono::milliseconds(runs > 1 ? run * 100 / (runs - 1) : 50);
        TempFolder home;
        ChildProcess host(hostBinary(),
                          {"--headless", "--auto-approve", "--test-pattern", "--port", "0", "--store",
                           (home.path / "store").string(), "--relay", "127.0.0.1:9"},
                          privateHostEnvironment(home.path));
        const auto port = listenerPort(host);
        ASSERT_TRUE(port) << "round " << run;

        SerialQueue phones("phones");
        const auto deviceID = VelCrypto::newID();
        const auto secret = TestPhone::pair(phones, *port, deviceID, "Quit Phone");
        ASSERT_TRUE(secret) << "round " << run;
        auto phone = TestPhone::dial(phones, *port, deviceID, "Quit Phone");
        phone->startSession(*secret);
        phone->hello();
        ASSERT_TRUE(phone->waitFor(MessageType::videoFrame)) << "round " << run;
        for (int i = 0; i < 30; ++i) {
            phone->sendJSON(MessageType::status, StatusRequest{.picture = 1200, .icons = true});
        }
        std::this_thread::sleep_for(delay);
        host.signal(SIGTERM);
        const auto status = host.wait(20s);
        if (status != 0) {
            ADD_FAILURE() << "round " << run << ", " << delay.count() << " ms after the requests: status "
                          << status.value_or(-1) << ", signal " << host.terminatedBySignal.value_or(0) << "\n"
                          << lastLines(host);
        }
    }
}
