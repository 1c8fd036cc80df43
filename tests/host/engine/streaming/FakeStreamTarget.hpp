#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/ManualQueue.hpp"

#include <functional>
#include <vector>

namespace vel::testing {

// A streaming phone that keeps what it is sent, with a connection whose
// backlog the test sets.
struct FakeStreamTarget final : PhoneLink {
    std::vector<std::pair<MessageType, Bytes>> sent;
    std::int64_t inFlight = 0;
    PathKind via = PathKind::lan;
    std::optional<ClientInfo> info = ClientInfo{};
    bool held = false;

    void send(MessageType type, ByteSpan payload) override { sent.emplace_back(type, Bytes(payload.begin(), payload.end())); }
    std::int64_t bytesInFlight() const override { return inFlight; }
    PathKind path() const override { return via; }
    const std::optional<ClientInfo>& request() const override { return info; }
    void holdMessages(bool hold) override { held = hold; }

    std::size_t count(MessageType type) const {
        std::size_t n = 0;
        for (const auto& [t, payload] : sent) n += t == type;
        return n;
    }
};

// Runs `work` as a task of `queue`, where queue-bound code may run.
inline void onQueue(ManualQueue& queue, std::function<void()> work) {
    queue.async(std::move(work));
    queue.runUntilIdle();
}

}  // namespace vel::testing
