// What a flood of status requests costs the real host, run as its own
// process on a private Xvfb with a detailed 1920×1080 desktop (the screen is
// captured, so every picture is a real one), beside one request alone:
// - the streaming phone sends 200 requests for a 1200-pixel picture at
//   once: all are answered (time: from sending to the last answer), the
//   last within 5 s of the first answer (goal, `first_to_last_s`), and the
//   host grows by less than 50 MB while it answers and after (goal,
//   `growth_MB` and `after_MB`: its resident size, sampled every 10 ms,
//   over what it was before).
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double residentMB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// One host for the whole run, with a phone that streams from it.
struct Host {
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<X11TestClient> client;
    TempFolder home;
    std::unique_ptr<ChildProcess> process;
    SerialQueue phones{"phones"};
    std::unique_ptr<TestPhone> phone;
    std::string whyNot;

    static Host& shared() {
        static Host host;
        return host;
    }
    Host() {
        server = XvfbServer::start({1920, 1080, false}, &whyNot);
        if (!server) return;
        client = std::make_unique<X11TestClient>(server->display());
        const auto page = client->showWindow(0, 0, 1920, 1080, 0xffffff, true);
        client->paintDetail(page, 1920, 1080, 1);
        // A private home, and no system bus: nothing it announces leaves the machine.
        const std::map<std::string, std::string> environment{
            {"HOME", home.path.string()},
            {"XDG_CONFIG_HOME", (home.path / "config").string()},
            {"XDG_DATA_HOME", (home.path / "data").string()},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.path / "none").string()},
            {"DISPLAY", server->display()},
            {"XDG_SESSION_TYPE", "x11"},
            {"WAYLAND_DISPLAY", ""}};
        process = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--auto-approve", "--dry-run-input", "--port", "0", "--store",
                                     (home.path / "store").string(), "--relay", "127.0.0.1:9"},
            environment);
        const auto ready = process->waitForLine("LAN listener ready on port ", 20s);
        std::smatch match;
        static const std::regex pattern(R"(port (\d+)$)");
        if (!ready || !std::regex_search(*ready, match, pattern)) {
            whyNot = "the host did not start";
            return;
        }
        const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
        const auto deviceID = VelCrypto::newID();
        const auto secret = TestPhone::pair(phones, port, deviceID, "Bench Phone");
        if (!secret) {
            whyNot = "the phone could not pair";
            return;
        }
        phone = TestPhone::dial(phones, port, deviceID, "Bench Phone");
        phone->startSession(*secret);
        phone->hello();
        if (!phone->waitFor(MessageType::videoFrame)) {
            whyNot = "no picture came";
            phone.reset();
        }
    }
};

#define NEED_HOST(state)                                          \
    auto& host = Host::shared();                                  \
    if (!host.phone) {                                            \
        state.SkipWithError(("no host: " + host.whyNot).c_str()); \
        return;                                                   \
    }

// Sends `count` picture requests at once; the time until the last answer,
// the span of the answers and the host's growth.
void flood(benchmark::State& state, int count) {
    NEED_HOST(state);
    double mostGrowth = 0, growthAfter = 0, pictureKB = 0, firstToLast = 0;
    std::size_t answered = 0;
    const int pid = host.process->pid();
    // Over the size before the first flood, so that growth from one flood
    // to the next shows too.
    const double before = residentMB(pid);
    for (auto _ : state) {
        std::atomic<bool> sampling{true};
        std::atomic<double> most{before};
        std::thread sampler([&] {
            while (sampling) {
                most = std::max(most.load(), residentMB(pid));
                std::this_thread::sleep_for(10ms);
            }
        });
        const auto already = host.phone->count(MessageType::status);
        const auto sent = Clock::now();
        for (int i = 0; i < count; ++i) host.phone->sendJSON(MessageType::status, StatusRequest{.picture = 1200});
        std::optional<Clock::time_point> first;
        Clock::time_point last{};
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            const auto now = host.phone->count(MessageType::status) - already;
            if (now > 0 && !first) first = Clock::now();
            if (now >= static_cast<std::size_t>(count)) {
                last = Clock::now();
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        answered = host.phone->count(MessageType::status) - already;
        std::this_thread::sleep_for(2s);
        sampling = false;
        sampler.join();
        mostGrowth = std::max(mostGrowth, most - before);
        growthAfter = residentMB(pid) - before;
        if (const auto status = host.phone->lastJSON<MacStatus>(MessageType::status); status && status->picture) {
            pictureKB = static_cast<double>(status->picture->size()) / 1024;
        }
        if (!first || answered < static_cast<std::size_t>(count)) {
            state.SkipWithError("not every request was answered");
            break;
        }
        firstToLast = std::max(firstToLast, std::chrono::duration<double>(last - *first).count());
        state.SetIterationTime(std::chrono::duration<double>(last - sent).count());
    }
    state.counters["answered"] = static_cast<double>(answered);
    state.counters["first_to_last_s"] = firstToLast;
    state.counters["growth_MB"] = mostGrowth;
    state.counters["after_MB"] = growthAfter;
    state.counters["picture_KB"] = pictureKB;
}

void BM_Status_OneRequest(benchmark::State& state) { flood(state, 1); }
void BM_Status_200PictureRequestsAtOnce(benchmark::State& state) { flood(state, 200); }

}  // namespace

BENCHMARK(BM_Status_OneRequest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Status_200PictureRequestsAtOnce)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
