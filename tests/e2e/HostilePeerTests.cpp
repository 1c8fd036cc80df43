// The headless host on a hostile network: each attack runs against the real
// binary over loopback, and then the paired phone must still get in, with
// its host description and an answered ping.

#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/e2e/RawPeer.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A headless host with one paired phone, as a café's network finds it.
struct AttackedHost {
    TempFolder home;
    const std::string deviceID = VelCrypto::newID();
    const Bytes secret = VelCrypto::newSecret();
    std::optional<ChildProcess> host;
    std::uint16_t port = 0;
    SerialQueue phones{"phones"};
    std::chrono::milliseconds quietEntry{0};

    AttackedHost() {
        PairingStore(std::make_shared<FileSecretStore>(store()))
            .upsert({deviceID, "Own Phone", secret, Date{std::chrono::seconds(1'700'000'000)}, std::nullopt});
        // Freed memory goes back to the system soon, so the host's resident
        // size shows what it still holds.
        host.emplace(VELMORA_HOST_BINARY,
                     std::vector<std::string>{"--headless", "--port", "0", "--store", store().string(), "--relay",
                                              "127.0.0.1:9"},
                     privateHostEnvironment(home.path, {{"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:"
                                                                         "allocator_release_to_os_interval_ms=500"}}));
        if (const auto listening = listenerPort(*host)) port = *listening;
        // How long the phone takes on this machine with nobody attacking:
        // what a busy test machine adds is not held against the host.
        if (port != 0) quietEntry = std::chrono::milliseconds(static_cast<long>(phoneGetsIn(10s).value_or(0)));
    }
    ~AttackedHost() {
        if (!host) return;
        host->signal(SIGTERM);
        host->drain(10s);
        EXPECT_EQ(host->wait(10s), 0);
    }

    std::filesystem::path store() const { return home.path / "store"; }
    // A paired phone is in within 2 s whatever strangers do.
    std::chrono::milliseconds entryLimit() const { return 2000ms + quietEntry; }
    ProcessUsage usage() const { return usageOf(host->pid()); }
    // Reads what the host printed, so it never waits on a full pipe.
    const std::vector<std::string>& lines() {
        host->drain(20ms);
        return host->linesSeen();
    }

    // The paired phone dials, says hello and pings until it has its host
    // description and the pong, trying again while the host turns it
    // away. How long that took, or none when it never got in.
    std::optional<double> phoneGetsIn(std::chrono::milliseconds within, const std::string& name = "Own Phone") {
        const auto start = Clock::now();
        const auto deadline = start + within;
        while (Clock::now() < deadline) {
            auto phone = TestPhone::dial(phones, port, deviceID, name);
            phone->startSession(secret);
            phone->hello();
            phone->send(MessageType::ping, bytesOf("are you there"));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            phone->waitUntil(
                [](const TestPhone& p) {
                    return p.isClosed() || (p.count(MessageType::hostInfo) > 0 && p.count(MessageType::pong) > 0);
                },
                std::max(left, 1ms));
            if (!phone->isClosed() && phone->count(MessageType::hostInfo) > 0 &&
                phone->last(MessageType::pong) == bytesOf("are you there")) {
                return millisecondsSince(start);
            }
        }
        return std::nullopt;
    }
};

// The host takes connections in the order they came, a busy one at a
// hundred a second, which is the machine's speed and no choice of the
// host's. A stranger's hello sent after a burst is refused (an unknown
// device) once the host has taken in all that came before it; what follows
// is judged from then on.
class IntakeMark {
public:
    explicit IntakeMark(std::uint16_t port) : socket_(port), sent_(Clock::now()) {
        socket_.sendFrame(helloBytes(HandshakeMode::session, VelCrypto::newID(), "Last Stranger",
                                     crypto::X25519PrivateKey::generate()));
        watch_ = std::thread([this] {
            if (socket_.endedByHost(60'000)) reached_ = millisecondsSince(sent_);
        });
    }
    ~IntakeMark() {
        if (watch_.joinable()) watch_.join();
    }
    // Milliseconds from the mark until the host reached it; none within a minute.
    std::optional<double> reached() {
        if (watch_.joinable()) watch_.join();
        return reached_;
    }

private:
    RawSocket socket_;
    const Clock::time_point sent_;
    std::optional<double> reached_;
    std::thread watch_;
};

}  // namespace

// Silent connections from anyone, and strangers that reconnect as soon as
// they are closed, do not keep the paired phone out: neither while they
// arrive nor once the reconnecting ones hold every place.
TEST(HostilePeers, halfOpenAndReconnectingConnectionsLeaveThePairedPhoneIn) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);

    std::atomic<bool> attacking{true};
    std::atomic<std::size_t> reconnects{0};
    std::thread reconnecting([&] {
        std::vector<RawSocket> silent;
        for (int i = 0; i < 16; ++i) silent.emplace_back(h.port);
        while (attacking) {
            for (auto& socket : silent) {
                if (socket.endedByHost(0)) {
                    socket = RawSocket(h.port);
                    ++reconnects;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<RawSocket> halfOpen;
    for (int i = 0; i < 300; ++i) {
        halfOpen.emplace_back(h.port);
        halfOpen.back().sendAll(Bytes{0, 0});  // half a frame's length
    }
    // The phone dials right behind the burst, and waits in the listen queue
    // until the host has taken the burst in.
    IntakeMark mark(h.port);
    const auto arriving = h.phoneGetsIn(60s);
    const auto takenIn = mark.reached();
    const auto whileArriving = arriving && takenIn ? std::optional(*arriving - *takenIn) : std::nullopt;
    // Past the deadline for a first hello, only the reconnecting ones are
    // left. The bound is for a host that never ends them.
    const auto halfOpenEnded = [&] {
        for (auto& socket : halfOpen) {
            if (!socket.endedByHost(20'000)) return false;
        }
        return true;
    };
    EXPECT_TRUE(halfOpenEnded());
    const auto reconnectsBefore = reconnects.load();
    const auto whileHolding = h.phoneGetsIn(h.entryLimit());
    const auto reconnectsDuring = reconnects.load() - reconnectsBefore;
    attacking = false;
    reconnecting.join();
    std::cout << "300 half-open and 16 reconnecting: taken in after " << takenIn.value_or(-1)
              << " ms, the phone was in " << (whileArriving ? *whileArriving : -1) << " ms after that, and after " << (whileHolding ? *whileHolding : -1)
              << " ms once they held every place (" << reconnectsDuring << " reconnects then); "
              << reconnects.load() << " reconnects in all\n";
    EXPECT_LT(whileArriving.value_or(1e9), h.entryLimit().count());
    EXPECT_LT(whileHolding.value_or(1e9), h.entryLimit().count());
}

// Whoever has seen the paired phone's identifier (it travels in clear in
// every hello) opens more connections naming it than there are places, and
// opens each again as soon as the host closes it: the phone still gets in,
// every time it tries, while their handshakes run out and they come back.
TEST(HostilePeers, hellosNamingThePairedPhoneDoNotKeepItOut) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);

    constexpr int impostors = 24;
    std::atomic<bool> attacking{true};
    std::atomic<std::size_t> reopened{0};
    std::thread impostor([&] {
        const auto key = crypto::X25519PrivateKey::generate();
        const auto open = [&] {
            RawSocket socket(h.port);
            socket.sendFrame(helloBytes(HandshakeMode::session, h.deviceID, "Own Phone", key));
            return socket;
        };
        std::vector<RawSocket> held;
        for (int i = 0; i < impostors; ++i) held.push_back(open());
        while (attacking) {
            for (auto& socket : held) {
                if (socket.readToEnd()) {
                    socket = open();
                    ++reopened;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    // Past the handshake timeout, so that they have all been closed and
    // opened again at least once.
    std::vector<double> entries;
    const auto start = Clock::now();
    while (millisecondsSince(start) < 12'000) {
        entries.push_back(h.phoneGetsIn(h.entryLimit()).value_or(1e9));
        h.lines();
        std::this_thread::sleep_for(500ms);
    }
    attacking = false;
    impostor.join();
    std::cout << impostors << " impostors, " << reopened.load() << " reopened: the phone was in after";
    for (const auto entry : entries) std::cout << " " << entry;
    std::cout << " ms\n";
    for (const auto entry : entries) EXPECT_LT(entry, h.entryLimit().count());
    EXPECT_GE(reopened.load(), static_cast<std::size_t>(impostors));
}

// Pairing channels end: strangers asking to pair cannot hold the host's
// descriptors or memory. Three rounds, so that what the allocator keeps of
// a burst is told apart from what would pile up.
TEST(HostilePeers, pairingHellosHeldOpenAreClosedAndTheHostReturnsToIdle) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);
    std::this_thread::sleep_for(500ms);
    const auto idle = h.usage();
    // Four requests may wait for the user, each holding its connection.
    constexpr long waiting = 4;
    // What the sanitizer's allocator keeps of a burst of a few hundred
    // connections for reuse (10 to 17 MB here, from round to round).
    constexpr long allocatorKiB = 24 * 1024;

    SerialQueue strangers("strangers");
    std::vector<ProcessUsage> after;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<TestPhone>> pairing;
        for (int i = 0; i < 500; ++i) {
            pairing.push_back(TestPhone::dial(strangers, h.port, VelCrypto::newID(), "Stranger " + std::to_string(i)));
            pairing.back()->startPairing();
        }
        // Each channel ends within the handshake timeout of its admission;
        // they are admitted as fast as the host takes them in.
        strangers.sync([] {});  // every one of them has dialled
        IntakeMark mark(h.port);
        const auto takenIn = mark.reached();
        ASSERT_TRUE(takenIn) << "round " << round + 1;
        const auto start = Clock::now();
        auto peak = h.usage();
        auto now = peak;
        const auto held = [&] {
            return std::count_if(pairing.begin(), pairing.end(), [](const auto& p) { return !p->isClosed(); });
        };
        while (millisecondsSince(start) < 15'000) {
            h.lines();
            now = h.usage();
            peak.descriptors = std::max(peak.descriptors, now.descriptors);
            peak.rssKiB = std::max(peak.rssKiB, now.rssKiB);
            if (held() <= waiting && now.descriptors <= idle.descriptors + waiting &&
                now.rssKiB <= idle.rssKiB + allocatorKiB) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        std::cout << "500 pairing hellos, round " << round + 1 << ", taken in after " << *takenIn << " ms: idle "
                  << idle.descriptors << " descriptors, "
                  << idle.rssKiB << " KiB; peak " << peak.descriptors << ", " << peak.rssKiB << " KiB; after "
                  << millisecondsSince(start) << " ms " << now.descriptors << ", " << now.rssKiB << " KiB; "
                  << held() << " still open\n";
        EXPECT_LE(held(), waiting);
        EXPECT_LE(now.descriptors, idle.descriptors + waiting);
        EXPECT_LE(now.rssKiB, idle.rssKiB + allocatorKiB);
        EXPECT_TRUE(h.phoneGetsIn(h.entryLimit()));
        // Settled, for comparing the rounds.
        std::this_thread::sleep_for(1500ms);
        after.push_back(h.usage());
    }
    std::cout << "settled after round 1: " << after[0].rssKiB << " KiB; after round 3: " << after[2].rssKiB
              << " KiB\n";
    // 16 KB kept per connection would add 16 MB.
    EXPECT_LE(after[2].rssKiB, after[0].rssKiB + 8 * 1024);
}

// A paired phone that pings with large payloads and never reads makes the
// host hold at most a little of its answers.
TEST(HostilePeers, pingsThatAreNeverReadDoNotGrowTheHost) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);
    std::this_thread::sleep_for(500ms);
    const auto before = h.usage();

    SendingPhone flooder(h.port, h.deviceID, h.secret);
    std::atomic<bool> sending{true};
    std::atomic<long> peakKiB{before.rssKiB};
    std::thread watch([&] {
        while (sending) {
            peakKiB = std::max(peakKiB.load(), usageOf(h.host->pid()).rssKiB);
            std::this_thread::sleep_for(20ms);
        }
    });
    const Bytes ping(1 << 20, 0x70);
    int sent = 0;
    while (sent < 400 && flooder.send(MessageType::ping, ping)) ++sent;
    std::this_thread::sleep_for(300ms);
    sending = false;
    watch.join();
    const auto grown = peakKiB.load() - before.rssKiB;
    std::cout << "unread pings: " << sent << " of 1 MiB sent; the host grew by at most " << grown << " KiB\n";
    EXPECT_EQ(sent, 400);
    EXPECT_LT(grown, 20 * 1024);
    EXPECT_TRUE(h.phoneGetsIn(h.entryLimit()));
}

// A phone that calls itself by a name of megabytes is stored under 64
// characters of it, and strangers' hellos cost no more afterwards than on a
// host that never saw the name.
TEST(HostilePeers, aNameOfMegabytesIsCutAndStrangersStayCheap) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);
    AttackedHost plain;
    ASSERT_NE(plain.port, 0);
    // From a stranger's hello to its end: a host's whole work on it. The two
    // hosts in turn, so that a busy moment of the machine falls on both, and
    // the median of a few on each.
    const auto strangersCost = [&] {
        std::vector<double> costs[2];
        for (int i = 0; i < 42; ++i) {
            RawSocket stranger(i % 2 == 0 ? h.port : plain.port);
            const auto key = crypto::X25519PrivateKey::generate();
            const auto hello = helloBytes(HandshakeMode::session, VelCrypto::newID(), "Stranger", key);
            const auto start = Clock::now();
            stranger.sendFrame(hello);
            costs[i % 2].push_back(stranger.endedByHost(60'000) ? millisecondsSince(start) : 1e9);
        }
        for (auto& c : costs) std::sort(c.begin(), c.end());
        return std::pair(costs[0][costs[0].size() / 2], costs[1][costs[1].size() / 2]);
    };
    strangersCost();  // the first connections of a fresh host cost more

    {
        auto phone = TestPhone::dial(h.phones, h.port, h.deviceID, "Own Phone");
        phone->startSession(h.secret);
        auto info = phone->clientInfo();
        info.deviceName = std::string(7'000'000, 'n');
        phone->sendJSON(MessageType::clientHello, info);
        // Seven megabytes of JSON take a while to seal and open on a busy machine.
        ASSERT_TRUE(phone->waitUntil([](const TestPhone& p) { return p.count(MessageType::hostInfo) > 0; },
                                     std::chrono::seconds(60)));
    }
    // The store notes the name when the session starts.
    std::optional<PairedDevice> stored;
    for (int i = 0; i < 500 && !(stored && stored->deviceName != "Own Phone"); ++i) {
        h.lines();
        stored = PairingStore(std::make_shared<FileSecretStore>(h.store())).pairedDevices().at(0);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(stored && stored->lastSeen);
    EXPECT_EQ(stored->deviceName, std::string(64, 'n'));
    EXPECT_LT(std::filesystem::file_size(h.store() / "paired-devices.json"), 1024u);

    const auto [renamed, unnamed] = strangersCost();
    std::cout << "a stranger's hello, from hello to close: median " << renamed << " ms after the rename, "
              << unnamed << " ms on a host without it\n";
    // A store that held the whole name cost every stranger tens of
    // milliseconds more.
    EXPECT_LT(renamed, unnamed * 1.5 + 10);
    EXPECT_TRUE(h.phoneGetsIn(h.entryLimit()));
}

// Strangers with long and crafted names make a short log that shows no
// control or direction character raw.
TEST(HostilePeers, strangersHellosMakeLittleLogAndNoRawControls) {
    AttackedHost h;
    ASSERT_NE(h.port, 0);
    const std::string crafted = "x\xC2\x9B" "31m\xE2\x80\xAE" "gpj.exe\xE2\x81\xA6";
    const auto before = h.lines().size();

    const auto key = crypto::X25519PrivateKey::generate();
    const auto name = crafted + std::string(16'000, 'n');
    std::size_t refused = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<RawSocket> batch;
        for (int i = 0; i < 50; ++i) {
            batch.emplace_back(h.port);
            batch.back().sendFrame(helloBytes(HandshakeMode::session, VelCrypto::newID(), name, key));
        }
        for (auto& socket : batch) refused += socket.endedByHost(5'000);
        h.lines();
    }
    EXPECT_EQ(refused, 1000u);
    // The paired phone, named the same way, is logged escaped too.
    EXPECT_TRUE(h.phoneGetsIn(h.entryLimit(), crafted));
    std::this_thread::sleep_for(200ms);

    const auto& lines = h.lines();
    std::size_t bytes = 0;
    for (std::size_t i = before; i < lines.size(); ++i) bytes += lines[i].size() + 1;
    std::cout << "1000 strangers with 16 KB names: " << bytes << " bytes of log in " << lines.size() - before
              << " lines\n";
    EXPECT_LT(bytes, 100'000u);
    std::size_t shown = 0;
    for (std::size_t i = before; i < lines.size(); ++i) {
        const auto& line = lines[i];
        for (const char* raw : {"\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6"}) {
            EXPECT_EQ(line.find(raw), std::string::npos) << line;
        }
        shown += line.find("x\\u009b31m\\u202egpj.exe\\u2066") != std::string::npos;
    }
    // Ten strangers' lines and the phone's own session line.
    EXPECT_GE(shown, 11u);
}

// Many phones and transfers at once should meet the system's limit on
// descriptors, not a low soft limit the host was started with.
TEST(HostilePeers, theHostRaisesItsDescriptorLimitAtStart) {
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max < 1024) GTEST_SKIP() << "the hard limit leaves nothing to raise";
    // Started under a low soft limit, as a login session may start it.
    rlimit low = ours;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::optional<AttackedHost> h;
    h.emplace();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &ours), 0);
    ASSERT_NE(h->port, 0);

    std::ifstream limits("/proc/" + std::to_string(h->host->pid()) + "/limits");
    std::string line;
    std::optional<std::string> openFiles;
    while (std::getline(limits, line)) {
        if (line.rfind("Max open files", 0) == 0) openFiles = line;
    }
    ASSERT_TRUE(openFiles);
    std::istringstream fields(openFiles->substr(std::string("Max open files").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, hard) << *openFiles;
    EXPECT_EQ(hard, std::to_string(ours.rlim_max)) << *openFiles;
}
