#include "tests/host/engine/SessionFixture.hpp"

#include "host/engine/AdmissionRules.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/messages/PairingResult.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

TEST(LanListener, statusLogAndAdvertisementFollowTheListener) {
    struct Case {
        const char* name;
        std::uint16_t configured;
        std::optional<std::string> lanAddress;
        std::function<void(SessionFixture&)> breakIt;  // before start
        std::string status;
        std::string line;
    };
    const auto refused = [](SessionFixture& f) {
        f.lan->failWith = std::make_error_code(std::errc::address_in_use);
    };
    const Case cases[] = {
        {"ready", 7701, "192.168.1.20", nullptr, "On this network at 192.168.1.20:7701",
         "LAN listener ready on port 7701"},
        {"no private address", 7701, std::nullopt, nullptr, "On this network at port 7701",
         "LAN listener ready on port 7701"},
        {"any port", 0, "192.168.1.20", nullptr, "On this network at 192.168.1.20:7701",
         "LAN listener ready on port 7701"},
        {"fails", 7701, "192.168.1.20", refused, "Network error: Address already in use",
         "LAN listener failed: Address already in use"},
    };
    for (const auto& c : cases) {
        HostConfig config;
        config.port = c.configured;
        SessionFixture f(config, [&](SessionFixture& fixture) {
            fixture.lanAddress = c.lanAddress;
            if (c.breakIt) c.breakIt(fixture);
        });
        EXPECT_EQ(f.lan->requested, c.configured) << c.name;
        EXPECT_EQ(f.engine->state.get().lanStatus, c.status) << c.name;
        EXPECT_TRUE(f.log.contains(c.line)) << c.name;
        const bool ready = !c.breakIt;
        EXPECT_EQ(f.engine->listenerPort(), ready ? 7701 : 0) << c.name;
        const auto published = f.mdns->published();
        if (ready) {
            ASSERT_EQ(published.size(), 1u) << c.name;
            EXPECT_EQ(published[0].name, "Test Mac") << c.name;
            EXPECT_EQ(published[0].type, "_velmora._tcp") << c.name;
            EXPECT_EQ(published[0].txt.value("tag"), VelCrypto::lanTag(f.engine->identity().hostID)) << c.name;
        } else {
            EXPECT_TRUE(published.empty()) << c.name;
        }
    }
}

TEST(LanListener, aListenerThatCannotBeMadeLeavesTheRestRunning) {
    SessionFixture f({}, [](SessionFixture& fixture) {
        fixture.adjustServices = [](HostEngine::Services& s) {
            s.makeListener = [](Queue&, std::uint16_t) -> std::unique_ptr<ConnectionListener> {
                throw NetworkError(std::make_error_code(std::errc::permission_denied));
            };
        };
    });
    EXPECT_EQ(f.engine->state.get().lanStatus, "Couldn't listen: Permission denied");
    EXPECT_TRUE(f.log.contains("listener error: Permission denied"));
    // The relay's door still admits a paired phone.
    const auto device = f.addPairing("relay-phone");
    auto phone = f.connectThroughRelay(device.deviceID);
    phone->startSession(device.secret);
    phone->hello();
    f.settle();
    EXPECT_EQ(phone->count(MessageType::hostInfo), 1u);
}

// Pairing only from the local network; a paired phone from anywhere.
TEST(Admission, thePathDecidesWhetherAPhoneMayPair) {
    struct Case {
        const char* name;
        std::optional<std::string> address;  // none: through the relay
        bool pairs;
        std::string pathName;
    };
    const Case cases[] = {
        {"private address", "192.168.1.30", true, "lan"},
        {"loopback", "127.0.0.1", true, "lan"},
        {"public address", "203.0.113.7", false, "internet"},
        {"relay", std::nullopt, false, "relay"},
    };
    for (const auto& c : cases) {
        SessionFixture f;
        auto connect = [&](std::string id) {
            return c.address ? f.connect(*c.address, std::move(id)) : f.connectThroughRelay(std::move(id));
        };
        auto pairing = connect(VelCrypto::newID());
        pairing->startPairing();
        f.settle();
        EXPECT_EQ(f.engine->state.get().pendingPairings.size(), c.pairs ? 1u : 0u) << c.name;
        EXPECT_EQ(pairing->isEstablished(), c.pairs) << c.name;
        EXPECT_EQ(f.log.contains("refused a pairing attempt from outside the local network"), !c.pairs) << c.name;
        if (!c.pairs) {
            EXPECT_TRUE(pairing->isClosed()) << c.name;
            EXPECT_TRUE(pairing->messages().empty()) << c.name;
        }

        const auto device = f.addPairing(VelCrypto::newID(), "Paired Phone");
        auto paired = connect(device.deviceID);
        paired->startSession(device.secret);
        auto info = paired->clientInfo();
        info.deviceName = "Paired Phone";
        info.path = PathKind::internet;  // what a LAN phone says is shown for it
        paired->sendJSON(MessageType::clientHello, info);
        f.settle();
        EXPECT_EQ(paired->count(MessageType::hostInfo), 1u) << c.name;
        const auto shown = c.pathName == "lan" ? "internet" : c.pathName;
        EXPECT_TRUE(f.log.contains("session started with Paired Phone via " + shown)) << c.name;
        ASSERT_TRUE(f.engine->state.get().activeSession) << c.name;
        EXPECT_EQ(f.engine->state.get().activeSession->path, c.pathName == "lan" ? PathKind::internet
                                                       : c.pathName == "relay" ? PathKind::relay
                                                                               : PathKind::internet)
            << c.name;
    }
}

TEST(Admission, anUnknownDeviceIsRefusedAndLearnsNothing) {
    SessionFixture f;
    auto phone = f.connect("192.168.1.30", VelCrypto::newID(), "Stranger\n");
    phone->startSession(VelCrypto::newSecret());
    f.settle();
    EXPECT_TRUE(f.log.contains("rejected unknown device Stranger\\n"));
    EXPECT_TRUE(phone->isClosed());
    // It never saw the host's hello: the channel did not get as far as keys.
    EXPECT_FALSE(phone->isEstablished());
    EXPECT_TRUE(phone->messages().empty());
    EXPECT_TRUE(f.engine->sessions().empty());
}

TEST(Admission, aKnownDeviceWithTheWrongSecretGetsNoHostInfo) {
    SessionFixture f;
    const auto device = f.addPairing("known");
    auto phone = f.connect("192.168.1.30", device.deviceID);
    phone->startSession(VelCrypto::newSecret());
    phone->hello();
    f.settle();
    EXPECT_TRUE(phone->isClosed());
    EXPECT_TRUE(phone->messages().empty());
    EXPECT_TRUE(f.engine->sessions().empty());
    EXPECT_FALSE(f.engine->state.get().activeSession);
}

// Unfinished connections are limited and timed; a channel counts as finished
// once the peer has shown it holds the keys. Past the moments its next step
// takes, a connection gives its place to a newcomer: the one that has shown
// least first, the oldest of those first; within them it is never pushed out.
TEST(Admission, aNewcomerTakesThePlaceOfWhoeverHasShownLeastPastItsShelter) {
    struct Case {
        const char* name;
        // Oldest first: s silent, h part of a hello, p pairing hello, k a
        // hello naming a paired phone without its key. `first` come at 0 s,
        // `later` after `wait` seconds, and the newcomer `after` more.
        std::string first;
        double wait;
        std::string later;
        double after;
        std::optional<std::size_t> evicted;  // none: let in beside them
    };
    const std::string sixteen(16, 's');
    const Case cases[] = {
        {"sixteen silent", sixteen, 0.5, "", 0, 0},
        {"silent before part of a hello", "h" + std::string(15, 's'), 0.5, "", 0, 1},
        {"part of a hello before a pairing hello", "ph" + std::string(14, 'k'), 1, "", 0, 1},
        {"a pairing hello before a paired phone's", "kp" + std::string(14, 'k'), 1, "", 0, 1},
        {"a paired phone's hello without the key competes too", std::string(16, 'k'), 1, "", 0, 0},
        {"nobody is pushed out in its shelter", sixteen, 0.45, "", 0, std::nullopt},
        {"a hello is sheltered until its first record is due", std::string(16, 'k'), 0.95, "", 0, std::nullopt},
        {"the newest silent one is not the first to go", std::string(15, 's'), 0.5, "s", 0, 0},
        {"one past its shelter goes, whatever the others have shown", "s" + std::string(15, 'k'), 0.5, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        const auto device = f.addPairing("paired-phone");
        std::vector<std::shared_ptr<FramedConnection>> held;
        const auto open = [&](const std::string& kinds) {
            for (const char kind : kinds) {
                if (kind == 'k') {
                    held.push_back(f.helloOnly(HandshakeMode::session, device.deviceID));
                } else if (kind == 'p') {
                    held.push_back(f.helloOnly(HandshakeMode::pair, VelCrypto::newID()));
                } else {
                    held.push_back(f.connectRaw());
                    if (kind == 'h') held.back()->sendRaw({0, 0, 1});
                    f.settle();
                }
            }
        };
        open(c.first);
        f.advance(c.wait);
        open(c.later);
        f.advance(c.after);
        ASSERT_EQ(f.engine->sessions().size(), 16u);

        auto newcomer = f.connectRaw();
        EXPECT_FALSE(newcomer->isClosed());
        EXPECT_EQ(f.engine->sessions().size(), c.evicted ? 16u : 17u);
        for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->isClosed(), c.evicted == i) << "#" << i;
    }
}

// Newcomers wait beside connections in their shelter only so far: beyond
// the bound, a burst pushes out its own oldest, and once the shelters end
// a newcomer takes the place of the oldest past it again.
TEST(Admission, aBurstBeyondTheBoundPushesOutItsOwnOldest) {
    SessionFixture f;
    constexpr std::size_t beyond = 4;
    std::vector<std::shared_ptr<FramedConnection>> burst;
    for (std::size_t i = 0; i < AdmissionRules::mostUnfinished + beyond; ++i) burst.push_back(f.connectRaw());
    EXPECT_EQ(f.engine->sessions().size(), AdmissionRules::mostUnfinished);
    for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i]->isClosed(), i < beyond) << "#" << i;
    f.advance(AdmissionRules::helloShelter);
    auto newcomer = f.connectRaw();
    EXPECT_FALSE(newcomer->isClosed());
    EXPECT_TRUE(burst[beyond]->isClosed());
    EXPECT_FALSE(burst[beyond + 1]->isClosed());
    EXPECT_EQ(f.engine->sessions().size(), AdmissionRules::mostUnfinished);
}

namespace {

// Peers that open connections again as soon as the host closes theirs, as
// hostile ones do, each saying `hello` (nothing when empty) and no more.
struct Reconnecting {
    SessionFixture& f;
    std::function<std::shared_ptr<FramedConnection>()> open;
    std::vector<std::shared_ptr<FramedConnection>> held;
    std::size_t reopened = 0;

    Reconnecting(SessionFixture& fixture, std::size_t count, std::function<std::shared_ptr<FramedConnection>()> opener)
        : f(fixture), open(std::move(opener)) {
        for (std::size_t i = 0; i < count; ++i) held.push_back(open());
    }
    // Virtual time passes in steps of 10 ms, each ending with the peers
    // the host closed connecting again.
    void run(double seconds) {
        for (int step = 0; step < static_cast<int>(seconds * 100 + 0.5); ++step) {
            f.advance(0.01);
            for (auto& connection : held) {
                if (!connection->isClosed()) continue;
                connection = open();
                ++reopened;
            }
        }
    }
};

}  // namespace

// Silent strangers that reconnect as soon as they are pushed out, all
// sixteen places theirs: a paired phone that connects and is slow to say
// hello, as on a busy host, keeps its place while the strangers push each
// other out, and gets in.
TEST(Admission, reconnectingStrangersDoNotPushOutAPhoneAboutToSpeak) {
    SessionFixture f;
    Reconnecting strangers(f, AdmissionRules::unfinishedLimit, [&] { return f.connectRaw(); });
    strangers.run(0.6);
    const auto device = f.addPairing("own-phone");
    auto phone = f.connect("192.168.1.30", device.deviceID);
    strangers.run(0.4);
    EXPECT_GE(strangers.reopened, AdmissionRules::unfinishedLimit);
    ASSERT_FALSE(phone->isClosed());
    phone->startSession(device.secret);
    phone->hello();
    f.settle();
    EXPECT_EQ(phone->count(MessageType::hostInfo), 1u);
}

// Whoever saw a paired phone's identifier can send hellos naming it, more
// of them than there are places, and open them again as they are closed;
// the phone itself still gets in at once, every time it tries.
TEST(Admission, hellosNamingAPairedPhoneDoNotKeepItOut) {
    SessionFixture f;
    const auto device = f.addPairing("own-phone");
    Reconnecting impostors(f, AdmissionRules::unfinishedLimit + 8,
                           [&] { return f.helloOnly(HandshakeMode::session, device.deviceID); });
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE(attempt);
        impostors.run(2.5);
        auto phone = f.connect("192.168.1.30", device.deviceID);
        phone->startSession(device.secret);
        phone->hello();
        phone->send(MessageType::ping, bytesOf("are you there"));
        f.settle();
        EXPECT_EQ(phone->count(MessageType::hostInfo), 1u);
        EXPECT_EQ(phone->last(MessageType::pong), bytesOf("are you there"));
    }
    // Their handshakes ran out and they came back, all along.
    EXPECT_GE(impostors.reopened, 2 * impostors.held.size());
}

TEST(Admission, aHelloIsDueWithinThreeSecondsAndTheHandshakeWithinTen) {
    SessionFixture f;
    const auto device = f.addPairing("quiet");
    auto mute = f.connectRaw();  // never says hello
    auto halfway = f.connectRaw();
    halfway->sendRaw({0, 0, 1});  // part of a frame's length
    auto pairing = f.helloOnly(HandshakeMode::pair, VelCrypto::newID());
    auto quiet = f.connect("192.168.1.30", device.deviceID);
    quiet->startSession(device.secret);  // has the key, sends nothing
    const auto talker = f.addPairing("talker");
    auto talking = f.connect("192.168.1.30", talker.deviceID);
    talking->startSession(talker.secret);
    f.settle();
    ASSERT_EQ(f.engine->sessions().size(), 5u);

    f.advance(2.9);
    EXPECT_FALSE(mute->isClosed());
    EXPECT_FALSE(halfway->isClosed());
    f.advance(0.2);
    f.advance(0.3);
    EXPECT_TRUE(mute->isClosed());
    EXPECT_TRUE(halfway->isClosed());
    EXPECT_EQ(f.engine->sessions().size(), 3u);

    f.advance(1.6);
    talking->send(MessageType::ping);
    f.settle();
    f.advance(4.9);
    EXPECT_FALSE(quiet->isClosed());
    EXPECT_FALSE(pairing->isClosed());
    f.advance(0.2);
    f.advance(0.3);
    EXPECT_EQ(f.engine->sessions().size(), 1u);
    EXPECT_TRUE(pairing->isClosed());
    EXPECT_TRUE(quiet->isClosed());
    EXPECT_EQ(quiet->byeReason(), "handshake timeout");
    EXPECT_FALSE(talking->isClosed());
    // The timers do nothing to a channel already gone or authenticated.
    f.advance(30);
    EXPECT_FALSE(talking->isClosed());
}

// What strangers can make the host write is short, escaped and rationed.
TEST(Admission, strangersCannotFloodTheLog) {
    SessionFixture f;
    const std::string name = "Evil\xC2\x9B\xE2\x80\xAE" + std::string(8'000, 'x') + "\xE2\x81\xA6";
    for (int i = 0; i < 15; ++i) {
        auto phone = f.connect("192.168.1.30", VelCrypto::newID(), name);
        phone->startSession(VelCrypto::newSecret());
        f.settle();
        EXPECT_TRUE(phone->isClosed());
    }
    const auto shown = "rejected unknown device Evil\\u009b\\u202e" + std::string(58, 'x');  // 64 characters in all
    EXPECT_EQ(f.log.countContaining("rejected unknown device"), 10u);
    EXPECT_TRUE(f.log.contains(shown));
    f.advance(10);
    EXPECT_TRUE(f.log.contains("left out 5 more \"rejected unknown device\" lines of the last 10 s"));
    for (const auto& line : f.log.lines()) {
        EXPECT_EQ(line.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_LE(line.size(), 200u);
    }
}
