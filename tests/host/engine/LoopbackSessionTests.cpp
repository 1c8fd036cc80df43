/*
 * Plays whole conversations between phones and a running engine over loopback TCP: pairing,
 * reconnecting, refusal, the limit on unfinished connections, and one streaming phone replacing
 * another. Tests build their own LoopbackHost, dial it, and compare what the phone received with
 * the engine's state, its log and the stored pairings. The work crosses several queues and a
 * socket, so a result is waited for before it is checked. Where a check has no wait, an earlier
 * wait has already settled the matter, and changing that order would make the test racy.
 */
#include "tests/host/engine/LoopbackFixture.hpp"

#include "host/engine/AdmissionRules.hpp"
#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/support/FileBytes.hpp"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Reads the file itself rather than asking the store, so it shows what has really been written. A
// missing file gives an empty list, the same as a host that has paired with nobody.
std::vector<PairedDevice> storedDevices(const LoopbackHost& host) {
    const auto bytes = fileBytes(host.folder.path / "store" / "paired-devices.json");
    return bytes ? VelJSON::decode<std::vector<PairedDevice>>(*bytes) : std::vector<PairedDevice>{};
}

// Polls the published state until a request is pending and copies the first one. The result of
// `eventually` can be dropped: after ten seconds without a request the optional is still empty,
// which callers must check before using it.
std::optional<PairingRequest> waitForRequest(LoopbackHost& host) {
    std::optional<PairingRequest> request;
    eventually([&] {
        const auto pending = host.engine->state.get().pendingPairings;
        if (!pending.empty()) request = pending.front();
        return request.has_value();
    });
    return request;
}

}  // namespace

TEST(LoopbackSession, pairsThroughTheRequestThenReconnectsAndHoldsASession) {
    LoopbackHost host;
    const std::string deviceID = VelCrypto::newID();
    auto pairing = host.dial(deviceID, "Ana's Phone");
    pairing->startPairing();
    const auto request = waitForRequest(host);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->deviceName, "Ana's Phone");
    // The host showing a request says nothing about how far the phone's own queue has got, so its
    // side of the handshake is awaited before its pairing code is read.
    ASSERT_TRUE(pairing->waitUntil([](const TestPhone& p) { return p.isEstablished(); }));
    EXPECT_EQ(request->code, pairing->channel->pairingCode());

    request->respond(true);
    ASSERT_TRUE(pairing->waitFor(MessageType::pairingResult));
    const auto result = pairing->lastJSON<PairingResult>(MessageType::pairingResult);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->accepted);
    EXPECT_EQ(result->hostID, host.engine->identity().hostID);
    EXPECT_EQ(result->hostName, "Test Mac");
    EXPECT_TRUE(eventually([&] { return host.engine->state.get().pendingPairings.empty(); }));
    // Read without waiting on purpose: once the phone holds its result, the pairing must already
    // be in the file.
    const auto stored = storedDevices(host);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].deviceID, deviceID);
    EXPECT_EQ(stored[0].secret.size(), 32u);
    EXPECT_EQ(stored[0].secret, result->secret);
    EXPECT_TRUE(host.log.contains("pairing request from 'Ana's Phone', code " + request->code));
    EXPECT_TRUE(host.log.contains("paired with 'Ana's Phone'"));
    pairing.reset();

    auto phone = host.dial(deviceID, "Ana's Phone");
    // Uses the secret the phone was sent, not the stored one, so the reconnection proves that the
    // answer alone is enough to come back with.
    phone->startSession(result->secret);
    phone->hello();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));
    HostInfo expected;
    expected.hostName = "Test Mac";
    expected.screenRecordingGranted = true;
    expected.displays = std::vector<DisplayDescriptor>{};
    expected.locked = false;
    expected.lockScreenShown = false;
    expected.lanAddress = "192.168.1.20";
    expected.fps = 60;
    expected.away = "off";
    expected.apps = expected.previews = expected.copy = expected.spaces = expected.status = true;
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo), expected);
    EXPECT_TRUE(host.log.waitFor("session started with Ana's Phone via lan"));
    EXPECT_TRUE(eventually([&] { return host.engine->state.get().activeSession.has_value(); }));

    // The session holds: pings are answered with their own bytes.
    for (std::uint8_t i = 1; i <= 3; ++i) {
        phone->send(MessageType::ping, {i, 0, 0xff});
        // The number is a running total, not a count of new pongs. With i = 2 this waits for two
        // in all; waiting for just one would be met by the first pong, and the check below could
        // still see {1, 0, 255}.
        ASSERT_TRUE(phone->waitFor(MessageType::pong, i));
        EXPECT_EQ(phone->last(MessageType::pong), (Bytes{i, 0, 0xff}));
    }
    EXPECT_FALSE(phone->isClosed());
    // The store notes the visit on its own queue.
    EXPECT_TRUE(eventually([&] { return storedDevices(host)[0].lastSeen.has_value(); }));
}

TEST(LoopbackSession, automaticApprovalAndDecliningAnswerThePhone) {
    struct Case {
        const char* name;
        bool automatic;
        bool accepted;
    };
    for (const auto& c : {Case{"automatic", true, true}, Case{"declined", false, false}}) {
        HostConfig config;
        config.autoApprovePairing = c.automatic;
        LoopbackHost host(config);
        std::atomic<int> shown{0};
        std::optional<Published<EngineState>::Subscription> watch;
        host.onMain([&] {
            // Adds up the pending requests over every state delivered, so a request that appeared
            // and vanished again between two looks would still leave the sum above zero.
            watch = host.engine->state.subscribe([&](const EngineState& s) { shown += int(s.pendingPairings.size()); });
        });
        auto phone = host.dial();
        phone->startPairing();
        // Only the declining case may wait here: with automatic approval no request is expected,
        // and the wait would run its full ten seconds.
        if (!c.automatic) {
            const auto request = waitForRequest(host);
            ASSERT_TRUE(request) << c.name;
            request->respond(false);
        }
        ASSERT_TRUE(phone->waitFor(MessageType::pairingResult)) << c.name;
        const auto result = phone->lastJSON<PairingResult>(MessageType::pairingResult);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->accepted, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(shown, 0) << c.name;
            EXPECT_EQ(storedDevices(host).size(), 1u) << c.name;
        } else {
            // Compared as one value, so a refusal that carried more than the host's name and the
            // reason would fail.
            EXPECT_EQ(*result, (PairingResult{false, "", "Test Mac", {}, std::nullopt,
                                              "Pairing was declined on the computer", std::nullopt}))
                << c.name;
            EXPECT_TRUE(storedDevices(host).empty()) << c.name;
        }
        // The subscription ends on the queue it was made on, while the counter its callback writes
        // to still exists.
        host.onMain([&] { watch.reset(); });
    }
}

TEST(LoopbackSession, refusedPhonesLearnNothing) {
    struct Case {
        const char* name;
        bool everyoneIsRemote;
        bool pairs;  // else a session of an unknown phone
        std::string line;
    };
    const Case cases[] = {
        {"unknown device", false, false, "rejected unknown device Stranger"},
        {"pairing from the internet", true, true, "refused a pairing attempt from outside the local network"},
    };
    for (const auto& c : cases) {
        LoopbackHost host({}, [&](HostEngine::Services& s) {
            if (c.everyoneIsRemote) s.isLocalAddress = [](const std::string&) { return false; };
        });
        auto phone = host.dial(VelCrypto::newID(), "Stranger");
        if (c.pairs) {
            phone->startPairing();
        } else {
            phone->startSession(VelCrypto::newSecret());
        }
        // Nothing more can arrive after the close, so the checks that the phone received nothing
        // are final rather than merely early.
        ASSERT_TRUE(phone->waitForClose()) << c.name;
        EXPECT_FALSE(phone->isEstablished()) << c.name;
        EXPECT_TRUE(phone->messages().empty()) << c.name;
        EXPECT_TRUE(host.log.waitFor(c.line)) << c.name;
        EXPECT_TRUE(host.engine->state.get().pendingPairings.empty()) << c.name;
        EXPECT_TRUE(eventually([&] { return host.onEngine([](HostEngine& e) { return e.sessions().empty(); }); }));
    }
}

TEST(LoopbackSession, aSeventeenthUnfinishedConnectionTakesTheOldestOnesPlacePastItsShelter) {
    LoopbackHost host;
    // Never run: the sockets only make blocking connects and are then inspected through their
    // native handles.
    asio::io_context context;
    const auto open = [&] {
        asio::ip::tcp::socket socket(context);
        socket.connect({asio::ip::make_address("127.0.0.1"), host.port});
        return socket;
    };
    // Closed by the host: the end arrives at once; still admitted: nothing
    // arrives within the wait.
    const auto closedByHost = [](asio::ip::tcp::socket& socket, int waitMs) {
        pollfd ready{socket.native_handle(), POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) return false;
        std::uint8_t byte;
        const auto got = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // A return of 0 is an orderly end and -1 a reset, both meaning closed. A waiting byte
        // gives 1, so a host that spoke would still count as open, and peeking leaves that byte
        // unread.
        return got <= 0;
    };
    const auto sessions = [&] { return host.onEngine([](HostEngine& e) { return e.sessions().size(); }); };

    std::vector<asio::ip::tcp::socket> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(open());
        // Admitted in this order.
        ASSERT_TRUE(eventually([&] { return sessions() == silent.size(); }));
    }
    // Within the moments a phone's hello takes they would keep their places.
    std::this_thread::sleep_for(std::chrono::duration<double>(AdmissionRules::helloShelter));
    auto seventeenth = open();
    EXPECT_TRUE(closedByHost(silent.front(), 5'000));
    // This wait has to run out for the check to pass, so it costs 200 ms each time; the 5,000 ms
    // above is only an upper limit that ends as soon as the close arrives.
    EXPECT_FALSE(closedByHost(seventeenth, 200));
    EXPECT_FALSE(closedByHost(silent.back(), 0));
    EXPECT_EQ(sessions(), 16u);
}

TEST(LoopbackSession, onlyTheStreamingPhoneIsActedOnAndANewOneReplacesIt) {
    LoopbackHost host;
    auto first = host.stream("Phone A");
    const auto device = host.addPairing(VelCrypto::newID(), "Phone B");
    auto second = host.dial(device.deviceID, "Phone B");
    // No hello follows yet: the second phone holds its keys and gets its pings answered, but the
    // stream still belongs to the first.
    second->startSession(device.secret);

    second->send(MessageType::ping, bytesOf("are you there"));
    ASSERT_TRUE(second->waitFor(MessageType::pong));
    EXPECT_EQ(second->last(MessageType::pong), bytesOf("are you there"));
    second->send(MessageType::input, InputEvent(InputEvent::Key{0, true}).encoded());
    EXPECT_TRUE(host.log.waitFor("input ignored: not from the active session"));
    second->send(MessageType::showSpace, bytesOf("1"));
    second->send(MessageType::requestKeyframe);
    // Serves as a marker: its pong, the second in all, shows that the messages sent before it have
    // been dealt with, so the checks that nothing came of them need no sleep.
    second->send(MessageType::ping, {});
    ASSERT_TRUE(second->waitFor(MessageType::pong, 2));
    EXPECT_EQ(host.log.countContaining("input ignored"), 1u);
    EXPECT_EQ(second->count(MessageType::hostInfo), 0u);

    std::size_t releasesBefore;
    {
        // The engine's threads add to this list, so it is read under its lock. Taking the size
        // just before the hello leaves only the takeover's own events to count.
        std::lock_guard lock(host.input->mutex);
        releasesBefore = host.input->events.size();
    }
    second->hello();
    ASSERT_TRUE(second->waitFor(MessageType::hostInfo));
    ASSERT_TRUE(first->waitForClose());
    EXPECT_EQ(first->byeReason(), "Phone B connected to this computer");
    {
        std::lock_guard lock(host.input->mutex);
        // The takeover adds exactly one event, the release of everything, so no key the first
        // phone held down stays pressed.
        ASSERT_EQ(host.input->events.size(), releasesBefore + 1);
        EXPECT_EQ(host.input->events.back(), InputEvent(InputEvent::ReleaseAll{}));
    }
    EXPECT_TRUE(eventually([&] {
        const auto active = host.engine->state.get().activeSession;
        return active && active->deviceName == "Phone B";
    }));
    // The replaced phone's end is not the end of the stream.
    EXPECT_TRUE(eventually([&] { return host.onEngine([](HostEngine& e) { return e.sessions().size(); }) == 1; }));
    // Checked only once a single session is left: by then the first phone's has been removed, so a
    // line about its end would have had its chance to appear.
    EXPECT_EQ(host.log.countContaining("session with Phone A ended"), 0u);
    EXPECT_TRUE(host.engine->state.get().activeSession.has_value());
    EXPECT_FALSE(second->isClosed());
}
