/*
 * Simulates a byte stream in memory, with the state held in a MemoryPeer that the transport and
 * the test both reach. Incoming chunks, ends and failures queue up as events, and pump() answers
 * one waiting receive at a time from the front. Handlers are run from tasks posted to the queue,
 * not from inside the call that caused them. In a pair, each send is also delivered to the
 * partner's events. The state has no lock, so calls belong on that queue.
 */
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

// The task holds the peer weakly, so one still queued when the peer is gone does nothing.
template <class F>
void post(Queue& queue, const std::weak_ptr<MemoryPeer>& weak, F task) {
    queue.async([weak, task = std::move(task)]() mutable {
        if (auto peer = weak.lock()) task(*peer);
    });
}

}  // namespace

void MemoryPeer::refuse(std::error_code error) { refuseError_ = error; }

void MemoryPeer::holdStart() { startHeld_ = true; }

// Before start() there is no handler yet, so this only lifts the hold and start() posts the report
// itself.
void MemoryPeer::completeStart() {
    startHeld_ = false;
    if (startHandler_) post(queue_, self_, [](MemoryPeer& peer) { peer.reportStart(); });
}

void MemoryPeer::reportStart() {
    // Checked again when the task runs, since a cancel or a new hold may have come after it was
    // posted. Taking the handler out below makes a second posted report harmless.
    if (cancelled_ || startHeld_ || !startHandler_) return;
    auto handler = std::move(startHandler_);
    startHandler_ = nullptr;
    handler(refuseError_);
}

void MemoryPeer::deliver(Bytes chunk) {
    // pump() reads an event without bytes as an end or a failure, so an empty chunk must not be
    // queued.
    if (chunk.empty()) return;
    events_.push_back({std::move(chunk), false, {}});
    schedulePump();
}

void MemoryPeer::deliver(std::string_view text) { deliver(bytesOf(text)); }

void MemoryPeer::finish() {
    events_.push_back({{}, true, {}});
    schedulePump();
}

void MemoryPeer::fail(std::error_code error) {
    events_.push_back({{}, false, error});
    schedulePump();
}

void MemoryPeer::holdSends() { sendsHeld_ = true; }

void MemoryPeer::releaseSends() {
    sendsHeld_ = false;
    while (!heldSends_.empty()) {
        auto handler = std::move(heldSends_.front());
        heldSends_.pop_front();
        post(queue_, self_, [handler = std::move(handler)](MemoryPeer& peer) {
            // cancel() clears the completions still held, but those already posted have to check
            // for themselves.
            if (!peer.cancelled_) handler({});
        });
    }
}

void MemoryPeer::failSends(std::error_code error) { sendError_ = error; }

Bytes MemoryPeer::takeSent() { return std::exchange(sent_, {}); }

void MemoryPeer::schedulePump() {
    // Both receive() and a new event come here, and whichever arrives second starts the pump. The
    // flag keeps it to one queued task.
    if (pumpScheduled_ || !receiveHandler_ || events_.empty()) return;
    pumpScheduled_ = true;
    post(queue_, self_, [](MemoryPeer& peer) {
        // Cleared first, because the handler that pump() calls may ask for the next receive and
        // must be able to schedule again.
        peer.pumpScheduled_ = false;
        peer.pump();
    });
}

void MemoryPeer::pump() {
    if (cancelled_ || !receiveHandler_ || events_.empty()) return;
    auto handler = std::move(receiveHandler_);
    receiveHandler_ = nullptr;
    auto& event = events_.front();
    std::size_t count = 0;
    bool complete = false;
    std::error_code error;
    if (!event.bytes.empty()) {
        // A 10-byte chunk read through 4-byte receives arrives as 4, 4 and 2; the rest stays at
        // the front of the queue in between.
        count = std::min(event.bytes.size(), receiveInto_.size());
        std::memcpy(receiveInto_.data(), event.bytes.data(), count);
        if (count == event.bytes.size()) {
            events_.pop_front();
            // The end of the stream rides along with the last bytes, as a
            // socket may report it.
            if (!events_.empty() && events_.front().finish) {
                complete = true;
                events_.pop_front();
            }
        } else {
            event.bytes.erase(event.bytes.begin(), event.bytes.begin() + static_cast<std::ptrdiff_t>(count));
        }
    } else {
        // Copied out before the pop, which destroys the event they are read from.
        complete = event.finish;
        error = event.error;
        events_.pop_front();
    }
    // Reset before the handler runs; afterwards it would wipe the span of a receive made inside
    // the handler.
    receiveInto_ = {};
    handler(count, complete, error);
}

std::pair<std::unique_ptr<MemoryTransport>, std::shared_ptr<MemoryPeer>> MemoryTransport::make(Queue& queue) {
    std::shared_ptr<MemoryPeer> peer(new MemoryPeer(queue));
    peer->self_ = peer;
    return {std::unique_ptr<MemoryTransport>(new MemoryTransport(peer)), peer};
}

MemoryTransport::Pair MemoryTransport::pair(Queue& queue, std::size_t maxChunk) {
    auto [first, firstPeer] = make(queue);
    auto [second, secondPeer] = make(queue);
    // The ends refer to each other weakly, so a pair forms no ownership cycle.
    firstPeer->partner_ = secondPeer;
    secondPeer->partner_ = firstPeer;
    firstPeer->maxChunk_ = maxChunk;
    secondPeer->maxChunk_ = maxChunk;
    return {std::move(first), std::move(second), firstPeer, secondPeer};
}

MemoryTransport::~MemoryTransport() { cancel(); }

void MemoryTransport::start(StartHandler handler) {
    auto& peer = *peer_;
    if (peer.started_ || peer.cancelled_) return;
    peer.started_ = true;
    peer.startHandler_ = std::move(handler);
    if (!peer.startHeld_) post(peer.queue_, peer.self_, [](MemoryPeer& p) { p.reportStart(); });
}

void MemoryTransport::receive(std::span<std::uint8_t> into, ReceiveHandler handler) {
    auto& peer = *peer_;
    if (peer.cancelled_) return;
    ++peer.receivesAsked_;
    peer.receiveInto_ = into;
    peer.receiveHandler_ = std::move(handler);
    peer.schedulePump();
}

void MemoryTransport::send(Bytes bytes, SendHandler handler) {
    auto& peer = *peer_;
    if (peer.cancelled_) return;
    // Lets the completions below call the handler without a check; FramedConnection passes none
    // for a frame's length prefix.
    if (!handler) handler = [](std::error_code) {};
    // A failing send is neither recorded in sent_ nor delivered to the partner.
    if (peer.sendError_) {
        post(peer.queue_, peer.self_, [handler = std::move(handler)](MemoryPeer& p) {
            if (!p.cancelled_) handler(p.sendError_);
        });
        return;
    }
    peer.sent_.insert(peer.sent_.end(), bytes.begin(), bytes.end());
    if (auto partner = peer.partner_.lock()) {
        const std::size_t piece = peer.maxChunk_ == 0 ? bytes.size() : peer.maxChunk_;
        if (bytes.size() <= piece) {
            partner->deliver(std::move(bytes));
        } else {
            // With 10 bytes and pieces of 4 the partner gets the ranges 0 to 4, 4 to 8 and 8 to
            // 10, each as its own event.
            for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
                const auto end = std::min(bytes.size(), offset + piece);
                partner->deliver(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end)));
            }
        }
    }
    // Holding delays only the completion; the bytes have already been recorded and delivered.
    if (peer.sendsHeld_) {
        peer.heldSends_.push_back(std::move(handler));
        return;
    }
    post(peer.queue_, peer.self_, [handler = std::move(handler)](MemoryPeer& p) {
        if (!p.cancelled_) handler({});
    });
}

// Pending handlers are dropped without being called, and the span into the caller's buffer is
// forgotten. The partner sees the end only after the chunks already queued for it. The destructor
// calls this too, so a second call must do nothing.
void MemoryTransport::cancel() {
    auto& peer = *peer_;
    if (peer.cancelled_) return;
    peer.cancelled_ = true;
    peer.receiveHandler_ = nullptr;
    peer.receiveInto_ = {};
    peer.startHandler_ = nullptr;
    peer.heldSends_.clear();
    if (auto partner = peer.partner_.lock()) partner->finish();
}

}  // namespace vel
