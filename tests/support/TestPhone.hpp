#pragma once

// A phone for tests: the kit's own secure channel in the client role over
// any framed connection (in memory or dialled over loopback TCP), with
// everything the host sends collected for the test thread.

#include "kit/base/SerialQueue.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vel::testing {

class TestPhone {
    // What the channel reported, shared with its callbacks.
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool established = false;
        bool closed = false;
        ErrorPtr error;
        std::vector<std::pair<MessageType, Bytes>> messages;
        // Sent before the channel was established; on the channel's queue only.
        std::vector<std::pair<MessageType, Bytes>> outbox;

        template <typename F>
        void change(F f) {
            {
                std::lock_guard lock(mutex);
                f();
            }
            changed.notify_all();
        }
    };
    template <typename F>
    auto read(F f) const {
        std::lock_guard lock(state_->mutex);
        return f(*state_);
    }

public:
    explicit TestPhone(std::shared_ptr<FramedConnection> connection, std::string deviceID = VelCrypto::newID(),
                       std::string name = "Test Phone")
        : deviceID(std::move(deviceID)),
          name(std::move(name)),
          channel(SecureChannel::make(std::move(connection), SecureChannel::Role::client)),
          state_(std::make_shared<State>()) {
        // The channel may outlive the phone by a moment on its queue.
        std::weak_ptr<State> weak = state_;
        std::weak_ptr<SecureChannel> weakChannel = channel;
        channel->setOnEstablished([weak, weakChannel] {
            auto s = weak.lock();
            auto c = weakChannel.lock();
            if (!s || !c) return;
            s->change([&] { s->established = true; });
            // As a phone does: what it has to say goes out once the keys exist.
            for (auto& [type, payload] : std::exchange(s->outbox, {})) c->sendOnQueue(type, payload);
        });
        channel->setOnMessage([weak](MessageType type, Bytes payload) {
            if (auto s = weak.lock()) s->change([&] { s->messages.emplace_back(type, std::move(payload)); });
        });
        channel->setOnClose([weak](ErrorPtr error) {
            if (auto s = weak.lock()) s->change([&] {
                s->closed = true;
                s->error = std::move(error);
            });
        });
    }

    // Dialled over TCP to the host at 127.0.0.1:port, on `queue`.
    static std::unique_ptr<TestPhone> dial(SerialQueue& queue, std::uint16_t port,
                                           std::string deviceID = VelCrypto::newID(),
                                           std::string name = "Test Phone") {
        return std::make_unique<TestPhone>(FramedConnection::dial(queue, "127.0.0.1", port), std::move(deviceID),
                                           std::move(name));
    }

    // Pairs `deviceID` over loopback with a host that approves at once
    // (--auto-approve); the secret it gave, or none.
    static std::optional<Bytes> pair(SerialQueue& queue, std::uint16_t port, const std::string& deviceID,
                                     const std::string& name = "Test Phone") {
        auto pairing = dial(queue, port, deviceID, name);
        pairing->startPairing();
        if (!pairing->waitFor(MessageType::pairingResult)) return std::nullopt;
        const auto result = pairing->lastJSON<PairingResult>(MessageType::pairingResult);
        if (!result || !result->accepted) return std::nullopt;
        return result->secret;
    }

    // Ends the connection at once, on the channel's queue: waited for on a
    // serial queue, run in place on a manual one (whose runner is the test).
    ~TestPhone() {
        const auto end = [&] { channel->fail(nullptr); };
        if (auto* serial = dynamic_cast<SerialQueue*>(&channel->queue())) {
            serial->sync(end);
        } else {
            end();
        }
    }
    TestPhone(const TestPhone&) = delete;
    TestPhone& operator=(const TestPhone&) = delete;

    void startPairing() { channel->startClient(HandshakeMode::pair, deviceID, name, std::nullopt); }
    void startSession(Bytes secret) { channel->startClient(HandshakeMode::session, deviceID, name, std::move(secret)); }

    // Sent at once when established, else as soon as the channel is.
    void send(MessageType type, Bytes payload = {}) {
        channel->queue().async([c = channel, weak = std::weak_ptr<State>(state_), type, payload = std::move(payload)] {
            auto s = weak.lock();
            if (!s) return;
            if (c->isEstablished()) {
                c->sendOnQueue(type, payload);
            } else if (!c->isClosed()) {
                s->outbox.emplace_back(type, payload);
            }
        });
    }
    template <typename T>
    void sendJSON(MessageType type, const T& value) {
        send(type, VelJSON::encode(value));
    }
    // The hello that starts a stream, a lock or a command.
    void hello(std::optional<SessionPurpose> purpose = std::nullopt, std::optional<MacCommand> command = std::nullopt) {
        sendJSON(MessageType::clientHello, clientInfo(purpose, command));
    }
    ClientInfo clientInfo(std::optional<SessionPurpose> purpose = std::nullopt,
                          std::optional<MacCommand> command = std::nullopt) const {
        ClientInfo info;
        info.deviceName = name;
        info.viewportWidth = 1179;
        info.viewportHeight = 2556;
        info.appVersion = "1.0";
        info.purpose = purpose;
        info.command = std::move(command);
        return info;
    }

    // What the host sent so far; any thread.
    bool isEstablished() const { return read([](const State& s) { return s.established; }); }
    bool isClosed() const { return read([](const State& s) { return s.closed; }); }
    ErrorPtr closeError() const { return read([](const State& s) { return s.error; }); }
    std::vector<std::pair<MessageType, Bytes>> messages() const { return read([](const State& s) { return s.messages; }); }
    std::size_t count(MessageType type) const {
        return read([type](const State& s) {
            std::size_t n = 0;
            for (const auto& m : s.messages) n += m.first == type;
            return n;
        });
    }
    std::optional<Bytes> last(MessageType type) const {
        return read([type](const State& s) -> std::optional<Bytes> {
            for (auto it = s.messages.rbegin(); it != s.messages.rend(); ++it) {
                if (it->first == type) return it->second;
            }
            return std::nullopt;
        });
    }
    template <typename T>
    std::optional<T> lastJSON(MessageType type) const {
        const auto payload = last(type);
        return payload ? VelJSON::tryDecode<T>(*payload) : std::nullopt;
    }
    // The reason of the host's bye, when one came.
    std::optional<std::string> byeReason() const {
        const auto bye = lastJSON<ByeInfo>(MessageType::bye);
        return bye ? std::optional(bye->reason) : std::nullopt;
    }

    // Waits on the test thread for what the phone's queue delivers (queues
    // with threads of their own).
    bool waitUntil(const std::function<bool(const TestPhone&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] {
            lock.unlock();
            const bool result = done(*this);
            lock.lock();
            return result;
        });
    }
    bool waitFor(MessageType type, std::size_t howMany = 1) const {
        return waitUntil([&](const TestPhone& p) { return p.count(type) >= howMany; });
    }
    bool waitForClose() const {
        return waitUntil([](const TestPhone& p) { return p.isClosed(); });
    }

    const std::string deviceID;
    const std::string name;
    const std::shared_ptr<SecureChannel> channel;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vel::testing
