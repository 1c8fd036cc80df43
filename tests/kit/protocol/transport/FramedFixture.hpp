#pragma once

#include "kit/base/GccFalseAlarm.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <string>
#include <vector>

namespace vel::testing {

// A frame on the wire: big-endian length, then the payload.
inline Bytes frame(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes out{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
              static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    // GCC 12 sees the growing copy reach past the old four bytes (GCC bug 107852).
    VEL_GCC_FALSE_ALARM_BEGIN("-Warray-bounds")
    VEL_GCC_FALSE_ALARM_ALSO("-Wstringop-overread")
    out.insert(out.end(), payload.begin(), payload.end());
    VEL_GCC_FALSE_ALARM_END
    return out;
}

inline Bytes lengthPrefix(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Short payloads as text, long ones by size, so expectations stay readable.
inline std::string describe(const Bytes& payload) {
    // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
    VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
    if (payload.size() > 40) return "<" + std::to_string(payload.size()) + " bytes>";
    VEL_GCC_FALSE_ALARM_END
    return std::string(textOf(payload));
}

// One connection over a scripted in-memory transport on a manual queue,
// recording what reaches its callbacks as readable events.
struct FramedFixture {
    ManualQueue queue;
    std::shared_ptr<MemoryPeer> peer;
    std::shared_ptr<FramedConnection> connection;
    std::vector<std::string> events;
    ErrorPtr closeError;
    int closeCount = 0;

    explicit FramedFixture(bool framing = true) {
        auto [transport, scripted] = MemoryTransport::make(queue);
        peer = scripted;
        connection = FramedConnection::make(std::move(transport), queue, framing);
        connection->setOnClose([this](ErrorPtr error) {
            ++closeCount;
            closeError = error;
            events.push_back("close:" + (error ? error->description() : std::string("none")));
        });
    }

    FramedConnection::FrameHandler recordFrames(std::string prefix = "") {
        return [this, prefix](Bytes payload) { events.push_back(prefix + describe(payload)); };
    }

    void start() {
        connection->start();
        queue.runUntilIdle();
    }

    void receive(Bytes chunk) {
        peer->deliver(std::move(chunk));
        queue.runUntilIdle();
    }
};

}  // namespace vel::testing
