#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/transport/Transport.hpp"

#include <deque>
#include <memory>
#include <string_view>
#include <utility>

namespace vel {

class MemoryTransport;

// The far side of one in-memory transport, scripted by a test: each
// deliver() becomes exactly one receive (split only where a receive asks
// for fewer bytes), so "two frames and half a third in one receive" is
// exact. Everything it triggers runs as tasks on the transport's queue.
class MemoryPeer {
public:
    // Start reports ready (the default), or `error` with refuse().
    void refuse(std::error_code error);
    // Start waits until completeStart() (for tests of what happens before
    // the connection is ready).
    void holdStart();
    void completeStart();

    void deliver(Bytes chunk);
    void deliver(std::string_view text);
    // The peer finished sending: after the chunks already delivered, the
    // receive reports completion (with the last chunk when one is waiting).
    void finish();
    // The next receive (after the chunks already delivered) fails.
    void fail(std::error_code error);

    // Send completions wait until releaseSends() while held.
    void holdSends();
    void releaseSends();
    // Every later send fails with `error`.
    void failSends(std::error_code error);

    // Everything the connection sent so far, in order; takeSent() also
    // forgets it.
    const Bytes& sent() const { return sent_; }
    Bytes takeSent();
    bool isStarted() const { return started_; }
    bool isCancelled() const { return cancelled_; }
    // A receive is waiting for data.
    bool isReceiving() const { return static_cast<bool>(receiveHandler_); }
    std::size_t receivesAsked() const { return receivesAsked_; }

private:
    friend class MemoryTransport;
    struct Event {
        Bytes bytes;
        bool finish = false;
        std::error_code error;
    };

    explicit MemoryPeer(Queue& queue) : queue_(queue) {}
    void pump();
    void schedulePump();
    void reportStart();

    Queue& queue_;
    std::weak_ptr<MemoryPeer> self_;
    std::weak_ptr<MemoryPeer> partner_;  // the other end of a pair
    std::size_t maxChunk_ = 0;           // pairs: largest piece a send arrives in
    std::deque<Event> events_;
    std::span<std::uint8_t> receiveInto_;
    Transport::ReceiveHandler receiveHandler_;
    Transport::StartHandler startHandler_;
    std::deque<Transport::SendHandler> heldSends_;
    std::error_code refuseError_;
    std::error_code sendError_;
    Bytes sent_;
    std::size_t receivesAsked_ = 0;
    bool startHeld_ = false;
    bool sendsHeld_ = false;
    bool started_ = false;
    bool cancelled_ = false;
    bool pumpScheduled_ = false;
};

// An in-memory byte stream on one queue, for tests and fuzzing.
class MemoryTransport final : public Transport {
public:
    // One end, scripted through the returned peer.
    static std::pair<std::unique_ptr<MemoryTransport>, std::shared_ptr<MemoryPeer>> make(Queue& queue);
    // Two joined ends: what one sends the other receives, in pieces of at
    // most `maxChunk` bytes when it is not 0; cancelling one finishes the
    // other's stream. The peers stay reachable for holding or failing.
    struct Pair {
        std::unique_ptr<MemoryTransport> first, second;
        std::shared_ptr<MemoryPeer> firstPeer, secondPeer;
    };
    static Pair pair(Queue& queue, std::size_t maxChunk = 0);

    ~MemoryTransport() override;

    void start(StartHandler handler) override;
    void receive(std::span<std::uint8_t> into, ReceiveHandler handler) override;
    void send(Bytes bytes, SendHandler handler) override;
    void cancel() override;
    bool isLocalLink() const override { return true; }

private:
    explicit MemoryTransport(std::shared_ptr<MemoryPeer> peer) : peer_(std::move(peer)) {}
    std::shared_ptr<MemoryPeer> peer_;
};

}  // namespace vel
