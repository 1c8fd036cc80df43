#pragma once

// A started engine on manual queues and phones that reach it through the
// fake LAN listener (or the relay's door) over in-memory links, so the
// rules of 10, 20 and 90 seconds run in virtual time.

#include "tests/host/engine/EngineFixture.hpp"
#include "tests/support/LogLines.hpp"
#include "tests/support/TestPhone.hpp"

#include "kit/protocol/transport/MemoryTransport.hpp"

#include <chrono>
#include <thread>

namespace vel::testing {

struct SessionFixture : EngineFixture {
    LogLines log;
    std::shared_ptr<HostEngine> engine;
    // The host's end of the latest phone's link, to hold what it sends.
    std::shared_ptr<MemoryPeer> hostLink;
    // Changes to the back ends before the engine is made.
    std::function<void(HostEngine::Services&)> adjustServices;

    // `prepare` may change the fakes (and adjustServices) first.
    explicit SessionFixture(HostConfig config = {}, const std::function<void(SessionFixture&)>& prepare = {}) {
        if (prepare) prepare(*this);
        auto s = services();
        if (adjustServices) adjustServices(s);
        engine = HostEngine::create(config, std::move(s));
        engine->start();
        settle();
    }
    ~SessionFixture() {
        settle();
        engine.reset();
    }

    // A phone whose TCP connection came from `address` to the LAN listener.
    std::unique_ptr<TestPhone> connect(const std::string& address = "192.168.1.30",
                                       std::string deviceID = VelCrypto::newID(), std::string name = "Test Phone") {
        // The manual queue runs on this thread, so the listener's handler
        // may be called right here.
        auto link = MemoryTransport::pair(*queue);
        hostLink = link.secondPeer;
        queue->async([&] { lan->handlers.connection(std::move(link.second), address); });
        settle();
        return std::make_unique<TestPhone>(FramedConnection::make(std::move(link.first), *queue), std::move(deviceID),
                                           std::move(name));
    }

    // The far end of a connection from `address`, started, for a peer that
    // speaks only as much of the protocol as a test wants.
    std::shared_ptr<FramedConnection> connectRaw(const std::string& address = "192.168.1.30") {
        auto link = MemoryTransport::pair(*queue);
        hostLink = link.secondPeer;
        queue->async([&] { lan->handlers.connection(std::move(link.second), address); });
        settle();
        auto connection = FramedConnection::make(std::move(link.first), *queue);
        connection->start();
        settle();
        return connection;
    }
    // A peer that sends a complete hello and then nothing more: the host
    // answers it and waits for the rest of the handshake.
    std::shared_ptr<FramedConnection> helloOnly(HandshakeMode mode, const std::string& deviceID,
                                                const std::string& address = "192.168.1.30") {
        auto connection = connectRaw(address);
        const auto key = crypto::X25519PrivateKey::generate();
        connection->sendFrame(HandshakeHello(mode, deviceID, "Hello Only", key.publicKey(), randomBytes(16)).encode());
        settle();
        return connection;
    }

    // A phone that the relay agent hands over.
    std::unique_ptr<TestPhone> connectThroughRelay(std::string deviceID = VelCrypto::newID(),
                                                   std::string name = "Test Phone") {
        auto link = MemoryTransport::pair(*queue);
        queue->async([&] { engine->accept(FramedConnection::make(std::move(link.second), *queue), PathKind::relay); });
        settle();
        return std::make_unique<TestPhone>(FramedConnection::make(std::move(link.first), *queue), std::move(deviceID),
                                           std::move(name));
    }

    // A phone the host already knows, with this secret.
    PairedDevice addPairing(const std::string& deviceID, const std::string& name = "Test Phone",
                            Bytes secret = VelCrypto::newSecret()) {
        PairedDevice device{deviceID, name, std::move(secret), Date{std::chrono::seconds(1'700'000'000)}, std::nullopt};
        queue->async([&] { engine->pairings().save(device, nullptr); });
        settle();
        return device;
    }

    // A paired phone with its session established and authenticated.
    std::unique_ptr<TestPhone> openSession(const std::string& address = "192.168.1.30",
                                           const std::string& name = "Test Phone") {
        const auto device = addPairing(VelCrypto::newID(), name);
        auto phone = connect(address, device.deviceID, name);
        phone->startSession(device.secret);
        settle();
        return phone;
    }
    std::unique_ptr<TestPhone> openStream(const std::string& name = "Test Phone") {
        auto phone = openSession("192.168.1.30", name);
        phone->hello();
        settle();
        return phone;
    }

    void advance(double s) {
        queue->advance(seconds(s));
        settle();
    }

    // Settles until `done` holds, for what other threads (the encoder's
    // worker, the warm-up) hand to the manual queues; false when it never did.
    bool settleUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            settle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool waitForWarmUp() {
        return settleUntil([&] { return engine->encoderWarmUpFinished(); });
    }
};

}  // namespace vel::testing
