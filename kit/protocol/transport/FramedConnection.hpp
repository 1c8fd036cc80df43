#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/transport/ConnectionError.hpp"
#include "kit/protocol/transport/ReceiveBuffer.hpp"
#include "kit/protocol/transport/Transport.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class AsioQueue;

// One connection carrying length-prefixed frames (a big-endian u32 length,
// then that many payload bytes) and, before framing is switched on,
// newline-ended text lines (a relay's preamble). Lives on one queue: the
// owner calls everything there and every callback runs there. Always owned
// through a shared_ptr; the transport's handlers hold it weakly, so a
// connection its owner dropped does nothing further.
class FramedConnection : public std::enable_shared_from_this<FramedConnection> {
    struct Passkey {};

public:
    class Failure : public Error {
    public:
        enum class Code { frameTooLarge, preambleTooLong, closedByPeer };

        static Failure frameTooLarge(std::int64_t length);
        static Failure preambleTooLong();
        static Failure closedByPeer();

        Code code;
        // The announced length of frameTooLarge; 0 otherwise.
        std::int64_t length = 0;

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.code == b.code && a.length == b.length;
        }

    private:
        Failure(Code code, std::int64_t length, const std::string& description)
            : Error(description), code(code), length(length) {}
    };

    using ReadyHandler = std::function<void()>;
    using FrameHandler = std::function<void(Bytes payload)>;
    using LineHandler = std::function<void(std::string line)>;
    using CloseHandler = std::function<void(ErrorPtr error)>;

    // Most bytes a receive asks the transport for at once. A connection
    // starts asking for less and doubles each time a receive comes back
    // full, so idle and control connections do not each hold the most.
    static constexpr std::size_t receiveSize = 524'288;
    static constexpr std::size_t firstReceiveSize = 65'536;
    // Longest run of bytes line mode waits through for a newline.
    static constexpr std::size_t maxLineLength = 1'024;

    // Wraps a transport (an accepted socket, a dialled one, an in-memory
    // end). Not started.
    static std::shared_ptr<FramedConnection> make(std::unique_ptr<Transport> transport, Queue& queue,
                                                  bool framing = true);
    // A new outgoing TCP connection to host:port (host name or address),
    // made on the queue's io_context. Not started.
    static std::shared_ptr<FramedConnection> dial(AsioQueue& queue, std::string host, std::uint16_t port,
                                                  bool framing = true);

    FramedConnection(Passkey, std::unique_ptr<Transport> transport, Queue& queue, bool framing);
    ~FramedConnection();
    FramedConnection(const FramedConnection&) = delete;
    FramedConnection& operator=(const FramedConnection&) = delete;

    Queue& queue() const { return queue_; }

    // Called once when the connection becomes ready, before receiving starts.
    void setOnReady(ReadyHandler handler);
    // Receives each frame's payload. Frames wait in the buffer while none is
    // set; setting one in frame mode delivers what is buffered at once.
    void setOnFrame(FrameHandler handler);
    // Called at most once, last, when the connection closes: null error for
    // a close by the owner, else why it closed.
    void setOnClose(CloseHandler handler);

    // The first call connects and starts; later calls do nothing.
    void start();

    // Sends one frame. The length is not checked against
    // VelProtocol::maxFrameSize here: senders keep payloads within it.
    void sendFrame(ByteSpan payload);
    // The same for a payload the caller hands over: it is sent as it is,
    // behind its length, without being copied.
    void sendFrame(Bytes&& payload);
    // Sends bytes as they are (no length prefix).
    void sendRaw(Bytes bytes);
    // Sends the text's UTF-8 bytes and one newline.
    void sendLine(std::string_view text);

    // One-shot: the next line (without its newline, trimmed at both ends,
    // invalid UTF-8 replaced). Replaces an earlier waiter; a line already
    // buffered is delivered at once.
    void readLine(LineHandler handler);
    // Switches to frame mode for good; frames already buffered behind the
    // preamble are delivered at once.
    void enableFraming();

    // Only the first call acts: clears every callback, ends the transport
    // and calls the onClose that was set with `error`.
    void close(ErrorPtr error = nullptr);
    // Runs `closed` on the queue once the connection has closed and its
    // transport is done with it: what was sent before the close has left
    // and the peer finished, or the transport's wait for that ran out.
    // May be called before or after close().
    void whenClosed(std::function<void()> closed);

    // The largest frame payload accepted; a larger announced length closes
    // the connection with frameTooLarge before any of it is buffered. Starts
    // at VelProtocol::maxFrameSize; a peer that has not proved itself yet can
    // be held to less.
    void setMaxFrameSize(std::int64_t size) { maxFrameSize_ = size; }
    std::int64_t maxFrameSize() const { return maxFrameSize_; }

    // Bytes handed to the transport and not yet reported sent.
    std::int64_t bytesInFlight() const { return bytesInFlight_; }
    // Bytes the peer has sent so far, whether or not they made a frame yet.
    std::int64_t bytesReceived() const { return bytesReceived_; }
    bool isClosed() const { return closed_; }
    // Became ready and has not closed.
    bool isReady() const { return ready_ && !closed_; }
    bool isFramingEnabled() const { return framing_; }
    bool isLocalLink() const;

private:
    void handleStart(std::error_code error);
    void sendRaw(Bytes bytes, std::size_t alsoCounted);
    void receiveNext();
    void handleReceive(std::size_t count, bool isComplete, std::error_code error);
    void process();
    bool hasConsumer() const;

    // The transport's receives write into the buffer, so it must outlive
    // (be declared before) the transport.
    ReceiveBuffer buffer_;
    std::unique_ptr<Transport> transport_;
    Queue& queue_;
    std::shared_ptr<const ReadyHandler> onReady_;
    std::shared_ptr<const FrameHandler> onFrame_;
    std::shared_ptr<const CloseHandler> onClose_;
    std::shared_ptr<const LineHandler> lineWaiter_;
    std::vector<std::function<void()>> closedWaiters_;  // until close()
    std::size_t receiveWindow_ = firstReceiveSize;
    std::int64_t bytesInFlight_ = 0;
    std::int64_t bytesReceived_ = 0;
    std::int64_t maxFrameSize_ = VelProtocol::maxFrameSize;
    bool closed_ = false;
    bool framing_;
    bool started_ = false;
    bool ready_ = false;
    bool receiving_ = false;
    bool readingPaused_ = false;
    bool processing_ = false;
};

}  // namespace vel
