/*
 * Turns a transport's byte stream into frames or text lines for the owner's callbacks, and sends
 * frames, lines or raw bytes the other way. After a successful start, receiveNext() keeps at most
 * one receive outstanding; handleReceive() commits its bytes to buffer_, lets process() cut out
 * what is whole and then asks for more. Setting a consumer or switching to framing can also run
 * process(), since the bytes may have arrived earlier. The flags that tie these steps together
 * have no lock, so the work must stay on the one queue. After close() has set closed_, late start
 * and receive results are ignored.
 */
#include "kit/protocol/transport/FramedConnection.hpp"

#include "kit/base/AsioQueue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <algorithm>

namespace vel {

FramedConnection::Failure FramedConnection::Failure::frameTooLarge(std::int64_t length) {
    return Failure(Code::frameTooLarge, length, "frame too large (" + std::to_string(length) + " bytes)");
}

FramedConnection::Failure FramedConnection::Failure::preambleTooLong() {
    return Failure(Code::preambleTooLong, 0, "relay preamble too long");
}

FramedConnection::Failure FramedConnection::Failure::closedByPeer() {
    return Failure(Code::closedByPeer, 0, "connection closed");
}

std::shared_ptr<FramedConnection> FramedConnection::make(std::unique_ptr<Transport> transport, Queue& queue,
                                                         bool framing) {
    // Shared ownership has to exist from the beginning: start(), receiveNext() and sendRaw() hand
    // weak_from_this() to the transport, and without a shared owner those handlers would find
    // nothing to lock.
    return std::make_shared<FramedConnection>(Passkey{}, std::move(transport), queue, framing);
}

std::shared_ptr<FramedConnection> FramedConnection::dial(AsioQueue& queue, std::string host,
                                                         std::uint16_t port, bool framing) {
    return make(TcpTransport::connect(queue, std::move(host), port), queue, framing);
}

FramedConnection::FramedConnection(Passkey, std::unique_ptr<Transport> transport, Queue& queue, bool framing)
    : transport_(std::move(transport)), queue_(queue), framing_(framing) {}

FramedConnection::~FramedConnection() = default;

void FramedConnection::setOnReady(ReadyHandler handler) {
    if (closed_) return;
    // An empty function is stored as a null pointer, so testing the pointer is enough to know that
    // the handler can be called.
    onReady_ = handler ? std::make_shared<const ReadyHandler>(std::move(handler)) : nullptr;
}

void FramedConnection::setOnFrame(FrameHandler handler) {
    if (closed_) return;
    onFrame_ = handler ? std::make_shared<const FrameHandler>(std::move(handler)) : nullptr;
    // Reading pauses only with unread bytes in the buffer, so this condition also covers
    // restarting a paused connection through process().
    if (onFrame_ && framing_ && buffer_.unread() > 0) process();
}

void FramedConnection::setOnClose(CloseHandler handler) {
    if (closed_) return;
    onClose_ = handler ? std::make_shared<const CloseHandler>(std::move(handler)) : nullptr;
}

void FramedConnection::start() {
    if (started_ || closed_) return;
    started_ = true;
    transport_->start([weak = weak_from_this()](std::error_code error) {
        if (auto self = weak.lock()) self->handleStart(error);
    });
}

void FramedConnection::handleStart(std::error_code error) {
    VEL_ON_QUEUE(queue_);
    if (closed_) return;
    if (error) {
        close(makeError(NetworkError(error)));
        return;
    }
    ready_ = true;
    // The local copy keeps the function alive while it runs, even if it replaces itself or calls
    // close(), which clears onReady_.
    if (auto onReady = onReady_) (*onReady)();
    receiveNext();
}

bool FramedConnection::hasConsumer() const {
    return framing_ ? static_cast<bool>(onFrame_) : static_cast<bool>(lineWaiter_);
}

void FramedConnection::receiveNext() {
    VEL_ON_QUEUE(queue_);
    if (closed_ || receiving_ || !ready_) return;
    // Nobody is taking what arrives: stop asking once a largest frame could
    // be complete, so a peer cannot make us buffer without bound.
    if (!hasConsumer() && buffer_.unread() > static_cast<std::size_t>(maxFrameSize_) + 4) {
        readingPaused_ = true;
        return;
    }
    readingPaused_ = false;
    receiving_ = true;
    // Moving or reallocating the storage is fine here because no receive is outstanding. The span
    // is cut to exactly receiveWindow_, since the tail may be longer and handleReceive() takes a
    // count equal to the window as a full receive.
    auto into = buffer_.reserveTail(receiveWindow_).first(receiveWindow_);
    transport_->receive(into, [weak = weak_from_this()](std::size_t count, bool isComplete, std::error_code error) {
        if (auto self = weak.lock()) self->handleReceive(count, isComplete, error);
    });
}

void FramedConnection::handleReceive(std::size_t count, bool isComplete, std::error_code error) {
    VEL_ON_QUEUE(queue_);
    // Cleared before process() runs, so that it may compact the buffer and receiveNext() may ask
    // again.
    receiving_ = false;
    if (closed_) return;
    if (count > 0) {
        // With full receives the window goes 65,536, 131,072, 262,144, 524,288 and then stays
        // there.
        if (count == receiveWindow_) receiveWindow_ = std::min(receiveWindow_ * 2, receiveSize);
        bytesReceived_ += static_cast<std::int64_t>(count);
        buffer_.commit(count);
        // Data is handled before the error or the end that came with it, so whole frames in the
        // last receive still reach the owner. An incomplete frame left at the end is dropped by
        // the close.
        process();
        if (closed_) return;
    }
    if (error) {
        close(makeError(NetworkError(error)));
    } else if (isComplete) {
        close(makeError(Failure::closedByPeer()));
    } else {
        receiveNext();
    }
}

void FramedConnection::process() {
    // A callback may set a new consumer or switch framing; the running loop
    // picks that up on its next pass instead of recursing.
    if (processing_ || closed_) return;
    // A callback may drop the owner's last reference. This one is declared before the guard, so it
    // is released after the guard has written processing_ for the last time.
    auto keepAlive = weak_from_this().lock();
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    };
    processing_ = true;
    Guard guard{processing_};

    while (!closed_) {
        // Taken afresh on each pass, because the previous one consumed bytes and its callback may
        // have changed the mode or the consumer.
        const auto unread = buffer_.unreadBytes();
        if (framing_) {
            if (!onFrame_ || unread.size() < 4) break;
            // The bytes 00 00 01 2C give 256 + 44 = 300. Each byte is widened to 32 unsigned bits
            // first, so shifting the top one by 24 cannot reach a sign bit.
            const std::uint32_t length = (std::uint32_t{unread[0]} << 24) | (std::uint32_t{unread[1]} << 16) |
                                         (std::uint32_t{unread[2]} << 8) | std::uint32_t{unread[3]};
            if (length > maxFrameSize_) {
                close(makeError(Failure::frameTooLarge(length)));
                return;
            }
            // The subtraction cannot wrap, as at least 4 bytes are present. With 10 unread bytes
            // and a length of 8 only 6 payload bytes are there, so the prefix stays unconsumed and
            // is read again after the next receive.
            if (unread.size() - 4 < length) break;
            Bytes payload(unread.begin() + 4, unread.begin() + 4 + length);
            // Consumed before the callback, so the buffer already begins at the next frame
            // whatever the callback does. A length of 0 consumes 4 bytes and delivers an empty
            // payload.
            buffer_.consume(4 + std::size_t{length});
            auto onFrame = onFrame_;
            (*onFrame)(std::move(payload));
        } else {
            if (!lineWaiter_) break;
            const auto newline = std::find(unread.begin(), unread.end(), std::uint8_t{0x0A});
            if (newline == unread.end()) {
                // The limit counts only while no newline is buffered: 1,024 bytes without one keep
                // waiting, 1,025 close the connection.
                if (unread.size() > maxLineLength) close(makeError(Failure::preambleTooLong()));
                break;
            }
            const auto lineLength = static_cast<std::size_t>(newline - unread.begin());
            std::string line(trimWhitespaceAndNewlines(decodeUTF8Lossy(unread.first(lineLength))));
            buffer_.consume(lineLength + 1);
            // The waiter is taken out before the call, which makes it one-shot and leaves room for
            // the callback to ask for another line.
            auto waiter = std::move(lineWaiter_);
            lineWaiter_ = nullptr;
            (*waiter)(std::move(line));
        }
    }
    if (closed_) return;
    // A pending receive writes behind the end of the buffer, so nothing
    // moves until it has completed.
    if (!receiving_) buffer_.compact();
    if (readingPaused_) receiveNext();
}

void FramedConnection::sendFrame(ByteSpan payload) {
    VEL_ON_QUEUE(queue_);
    if (closed_) return;
    Bytes frame;
    frame.reserve(4 + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    frame.push_back(static_cast<std::uint8_t>(length >> 24));
    frame.push_back(static_cast<std::uint8_t>(length >> 16));
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.insert(frame.end(), payload.begin(), payload.end());
    sendRaw(std::move(frame));
}

void FramedConnection::sendFrame(Bytes&& payload) {
    VEL_ON_QUEUE(queue_);
    if (closed_) return;
    const auto length = static_cast<std::uint32_t>(payload.size());
    Bytes prefix{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    // Both parts are counted and reported as one send: the transport keeps
    // their order, so the payload's completion covers the prefix too.
    transport_->send(std::move(prefix), nullptr);
    // The extra 4 stand for the prefix, so a 100-byte payload adds 104 to bytesInFlight_, the same
    // as the copying overload.
    sendRaw(std::move(payload), 4);
}

void FramedConnection::sendRaw(Bytes bytes) { sendRaw(std::move(bytes), 0); }

void FramedConnection::sendRaw(Bytes bytes, std::size_t alsoCounted) {
    if (closed_) return;
    const auto count = static_cast<std::int64_t>(bytes.size() + alsoCounted);
    // Added before the bytes are handed over, so that the completion subtracts from a total that
    // already includes them.
    bytesInFlight_ += count;
    transport_->send(std::move(bytes), [weak = weak_from_this(), count](std::error_code error) {
        auto self = weak.lock();
        if (!self) return;
        self->bytesInFlight_ -= count;
        if (error) self->close(makeError(NetworkError(error)));
    });
}

void FramedConnection::sendLine(std::string_view text) {
    VEL_ON_QUEUE(queue_);
    Bytes bytes;
    bytes.reserve(text.size() + 1);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x0A);
    sendRaw(std::move(bytes));
}

void FramedConnection::readLine(LineHandler handler) {
    VEL_ON_QUEUE(queue_);
    if (closed_) return;
    lineWaiter_ = handler ? std::make_shared<const LineHandler>(std::move(handler)) : nullptr;
    process();
}

void FramedConnection::enableFraming() {
    VEL_ON_QUEUE(queue_);
    if (closed_) return;
    framing_ = true;
    process();
}

// closed_ is set before anything else runs, so a nested close() returns at once. The temporary
// reference keeps the object alive while callbacks are released and onClose runs, as either may
// drop the last owner.
void FramedConnection::close(ErrorPtr error) {
    if (closed_) return;
    auto keepAlive = weak_from_this().lock();
    closed_ = true;
    lineWaiter_ = nullptr;
    transport_->cancel();
    // With closed_ set, whenClosed() passes each waiter on to the transport instead of storing it
    // again.
    for (auto& waiter : std::exchange(closedWaiters_, {})) whenClosed(std::move(waiter));
    // Moved out first, because the members are cleared before the call; clearing them also
    // releases whatever the handlers captured, including a reference to this connection.
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onFrame_ = nullptr;
    onReady_ = nullptr;
    if (onClose) (*onClose)(std::move(error));
}

void FramedConnection::whenClosed(std::function<void()> closed) {
    if (!closed_) {
        closedWaiters_.push_back(std::move(closed));
        return;
    }
    // Captures the queue and not the connection, so the notice does not depend on the connection
    // still existing; the queue must outlive it.
    transport_->whenClosed([&queue = queue_, closed = std::move(closed)] { queue.async(closed); });
}

bool FramedConnection::isLocalLink() const { return transport_->isLocalLink(); }

}  // namespace vel
