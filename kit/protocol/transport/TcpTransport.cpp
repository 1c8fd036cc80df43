/*
 * Carries one TCP connection from dialling or accepting to a lingering close, as a state machine
 * that phase steers. Sends wait in a queue that flush empties in gathered writes, one write at a
 * time; a receive reads straight into the caller's span, waiting for readiness when nothing has
 * arrived. The public object only forwards to a shared Impl, which pending callbacks keep alive,
 * so a close can go on after the owner is gone. There is no lock: calls and callbacks must share
 * one queue. Receiving needs a successful start, while sends may be queued before it.
 */
#include "kit/protocol/transport/TcpTransport.hpp"

#include "kit/base/AsioQueue.hpp"
#include "kit/protocol/transport/LocalLinkClassifier.hpp"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

namespace {

// How long a closed connection may take to hand over what was queued before
// the close, and to see the peer's end, before the socket is dropped.
constexpr std::chrono::seconds lingerTime{5};
constexpr std::size_t drainSize = 64 * 1024;
// Sends gathered into one write at most (well within the kernel's iovec limit).
constexpr std::size_t maxGather = 64;

bool wouldBlock(const asio::error_code& error) {
    return error == asio::error::would_block || error == asio::error::try_again;
}

template <class Socket>
void setIntOption(Socket& socket, int level, int name, int value) {
    // Options the kernel refuses leave the connection usable; nothing to report.
    ::setsockopt(socket.native_handle(), level, name, &value, sizeof value);
}

}  // namespace

// The phase goes idle, connecting, open, closing, closed. A failed start, or a cancel before the
// connection is open, jumps straight to closed. Callbacks check the phase again when they run,
// because another callback may have moved it on while they were pending.
struct TcpTransport::Impl : std::enable_shared_from_this<Impl> {
    enum class Phase { idle, connecting, open, closing, closed };
    struct PendingSend {
        Bytes bytes;
        SendHandler handler;
    };

    explicit Impl(asio::io_context& context) : socket(context), resolver(context), timer(context) {}

    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    asio::steady_timer timer;
    std::string host;
    std::uint16_t port = 0;
    bool dialled = false;
    Phase phase = Phase::idle;
    // Kept apart from phase: this flag silences the owner's handlers, while the closing phase
    // still writes and reads on the socket.
    bool cancelled = false;
    StartHandler startHandler;
    std::span<std::uint8_t> receiveInto;
    ReceiveHandler receiveHandler;
    // True while a readiness wait is outstanding. waitForData and drainRead share it, so that
    // closing never starts a second wait beside the first.
    bool readWaiting = false;
    std::deque<PendingSend> sends;
    bool writing = false;
    bool flushScheduled = false;
    // Once closing, the socket needs both this and drained for an orderly close; whichever comes
    // second closes it.
    bool shutdownSent = false;
    bool drained = false;
    Bytes drainBuffer;
    std::optional<bool> localLink;
    std::vector<std::function<void()>> closedWaiters;

    // Each waiter runs once the socket is closed, as a task of its own.
    void whenClosed(std::function<void()> closed) {
        closedWaiters.push_back(std::move(closed));
        if (phase == Phase::closed) notifyClosed();
    }

    void notifyClosed() {
        if (closedWaiters.empty()) return;
        // The exchange empties the list first, so a waiter runs once even if it registers another.
        // The task holds only the waiters and needs nothing of Impl.
        asio::post(socket.get_executor(), [waiters = std::exchange(closedWaiters, {})] {
            for (const auto& waiter : waiters) waiter();
        });
    }

    void start(StartHandler handler) {
        if (cancelled || phase != Phase::idle) return;
        startHandler = std::move(handler);
        phase = Phase::connecting;
        auto self = shared_from_this();
        if (!dialled) {
            // An accepted socket is already connected. Posting still keeps the handler from
            // running inside start().
            asio::post(socket.get_executor(), [self] { self->finishConnect({}); });
            return;
        }
        // One timer spans resolving and connecting, so a slow lookup leaves less of the 8 seconds
        // for the addresses that async_connect then tries in turn. If it fires first,
        // finishConnect moves the phase to closed and the late callbacks return at their phase
        // checks.
        timer.expires_after(connectTimeout);
        timer.async_wait([self](const asio::error_code& error) {
            if (error || self->phase != Phase::connecting) return;
            self->finishConnect(std::make_error_code(std::errc::timed_out));
        });
        resolver.async_resolve(host, std::to_string(port),
                               [self](const asio::error_code& error, asio::ip::tcp::resolver::results_type results) {
                                   if (self->phase != Phase::connecting) return;
                                   if (error) {
                                       self->finishConnect(error);
                                       return;
                                   }
                                   asio::async_connect(self->socket, results,
                                                       [self](const asio::error_code& connectError,
                                                              const asio::ip::tcp::endpoint&) {
                                                           if (self->phase != Phase::connecting) return;
                                                           self->finishConnect(connectError);
                                                       });
                               });
    }

    void finishConnect(std::error_code error) {
        timer.cancel();
        // An accepted connection may be cancelled between start() and its posted task. The socket
        // is closed by then, and this check keeps the phase from going back to open.
        if (!error && !socket.is_open()) error = asio::error::not_connected;
        if (error) {
            phase = Phase::closed;
            resolver.cancel();
            asio::error_code ignored;
            socket.close(ignored);
            sends.clear();
            notifyClosed();
        } else {
            phase = Phase::open;
            configure(socket);
            asio::error_code ignored;
            // receive and drainRead read synchronously and rely on a would-block error when
            // nothing has arrived; in blocking mode they would stall the whole queue.
            socket.non_blocking(true, ignored);
            localLink = classifyLocalEnd();
        }
        // Moved out before the call, since the handler may cancel or destroy the transport. For
        // the same reason the phase is checked again before flush sends what was queued during
        // connecting.
        auto handler = std::move(startHandler);
        startHandler = nullptr;
        if (handler && !cancelled) handler(error);
        if (phase == Phase::open) flush();
    }

    std::optional<bool> classifyLocalEnd() {
        asio::error_code error;
        auto local = socket.local_endpoint(error);
        if (error) return std::nullopt;
        auto address = local.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped()) {
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        }
        return classifyLocalLink(address.to_string());
    }

    void receive(std::span<std::uint8_t> into, ReceiveHandler handler) {
        if (cancelled || phase != Phase::open) return;
        receiveInto = into;
        receiveHandler = std::move(handler);
        // Data is usually waiting already; read it now and report it as a
        // separate task, as a transport must.
        asio::error_code error;
        const auto count = socket.read_some(asio::buffer(into.data(), into.size()), error);
        if (wouldBlock(error)) {
            waitForData();
            return;
        }
        asio::post(socket.get_executor(),
                   [self = shared_from_this(), count, error] { self->deliverReceive(count, error); });
    }

    // Waits for readiness only and reads afterwards, so no pending operation holds the caller's
    // span. That lets cancel() promise the span is not touched again once it returns.
    void waitForData() {
        readWaiting = true;
        socket.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this()](const asio::error_code& error) {
            self->readWaiting = false;
            // cancel() starts no drain while this wait is outstanding; the callback takes the
            // draining over here.
            if (self->cancelled) {
                if (self->phase == Phase::closing) self->drainRead();
                return;
            }
            if (error) {
                self->deliverReceive(0, error);
                return;
            }
            asio::error_code readError;
            const auto count = self->socket.read_some(
                asio::buffer(self->receiveInto.data(), self->receiveInto.size()), readError);
            // Readiness is only a hint: the read may still find nothing, and then the wait starts
            // again.
            if (wouldBlock(readError)) {
                self->waitForData();
                return;
            }
            self->deliverReceive(count, readError);
        });
    }

    // Clears the stored handler and span before calling, so the handler can ask for the next
    // receive at once. The peer's end arrives from asio as an error and is passed on as isComplete
    // without one.
    void deliverReceive(std::size_t count, asio::error_code error) {
        if (cancelled || !receiveHandler) return;
        auto handler = std::move(receiveHandler);
        receiveHandler = nullptr;
        receiveInto = {};
        if (error == asio::error::eof) {
            handler(count, true, {});
        } else {
            handler(count, false, error);
        }
    }

    void send(Bytes bytes, SendHandler handler) {
        if (cancelled || phase == Phase::closed) return;
        sends.push_back({std::move(bytes), std::move(handler)});
        // Everything sent within one task of the queue leaves in one
        // gathered write (a frame's length and its payload, a burst of
        // small messages).
        if (phase == Phase::open && !writing && !flushScheduled) {
            flushScheduled = true;
            asio::post(socket.get_executor(), [self = shared_from_this()] {
                self->flushScheduled = false;
                self->flush();
            });
        }
    }

    void flush() {
        // Overlapping async_write calls could mix their bytes in the stream, so a running write
        // makes this return.
        if (writing || (phase != Phase::open && phase != Phase::closing)) return;
        if (sends.empty()) {
            if (phase == Phase::closing) finishClosing();
            return;
        }
        // With 150 sends queued, three writes follow each other: 64, 64 and 22.
        const std::size_t batch = std::min(sends.size(), maxGather);
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(batch);
        // The buffers point into the queued sends, which therefore stay in the deque until the
        // write completes. Appending to a deque moves no element, so new sends may join meanwhile.
        for (std::size_t i = 0; i < batch; ++i) buffers.push_back(asio::buffer(sends[i].bytes));
        writing = true;
        asio::async_write(socket, buffers,
                          [self = shared_from_this(), batch](const asio::error_code& error, std::size_t) {
                              self->writing = false;
                              std::vector<SendHandler> done;
                              done.reserve(batch);
                              // closeSocket may have emptied the queue during the write, hence the
                              // second condition. Handlers are collected before the first one
                              // runs, because they may send or cancel and so change the queue.
                              for (std::size_t i = 0; i < batch && !self->sends.empty(); ++i) {
                                  done.push_back(std::move(self->sends.front().handler));
                                  self->sends.pop_front();
                              }
                              if (error) {
                                  self->sends.clear();
                                  if (self->phase == Phase::closing) self->closeSocket();
                              }
                              for (auto& handler : done) {
                                  // Checked for each handler: one that cancels silences those
                                  // after it.
                                  if (handler && !self->cancelled) handler(error);
                              }
                              if (!error) self->flush();
                          });
    }

    void cancel() {
        if (cancelled) return;
        cancelled = true;
        startHandler = nullptr;
        receiveHandler = nullptr;
        receiveInto = {};
        // Drops the handlers but keeps the bytes, which still have to leave if the connection is
        // open.
        for (auto& pending : sends) pending.handler = nullptr;
        if (phase != Phase::open) {
            resolver.cancel();
            timer.cancel();
            asio::error_code ignored;
            socket.close(ignored);
            phase = Phase::closed;
            sends.clear();
            notifyClosed();
            return;
        }
        // What was sent before the close still leaves; then our end finishes
        // and the peer's remaining bytes are read away, so the kernel has no
        // reason to reset the connection under data the peer has not read.
        phase = Phase::closing;
        drainBuffer.resize(drainSize);
        timer.expires_after(lingerTime);
        timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error) self->closeSocket();
        });
        // Draining goes first and may find the connection broken and close it; flush then returns
        // at its phase check. Otherwise flush writes what is left, or with an empty queue ends our
        // stream at once.
        if (!readWaiting) drainRead();
        flush();
    }

    void finishClosing() {
        if (shutdownSent) return;
        shutdownSent = true;
        asio::error_code ignored;
        // Ends only the sending direction, so drainRead can go on reading until the peer finishes.
        socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        if (drained) closeSocket();
    }

    void drainRead() {
        if (phase != Phase::closing || readWaiting) return;
        for (;;) {
            asio::error_code error;
            socket.read_some(asio::buffer(drainBuffer), error);
            if (!error) continue;
            if (wouldBlock(error)) {
                readWaiting = true;
                socket.async_wait(asio::ip::tcp::socket::wait_read,
                                  [self = shared_from_this()](const asio::error_code&) {
                                      self->readWaiting = false;
                                      self->drainRead();
                                  });
                return;
            }
            drained = true;
            // A peer that finishes first must not cut off our queued sends, so its end is only
            // noted and finishClosing closes later. Any other error means the connection is
            // broken, and waiting gains nothing.
            if (shutdownSent || error != asio::error::eof) closeSocket();
            return;
        }
    }

    void closeSocket() {
        // The linger timer, a failed write, the drain and finishClosing can all lead here; only
        // the first does the work.
        if (phase == Phase::closed) return;
        phase = Phase::closed;
        timer.cancel();
        asio::error_code ignored;
        socket.close(ignored);
        sends.clear();
        drainBuffer = {};
        notifyClosed();
    }
};

std::unique_ptr<TcpTransport> TcpTransport::connect(AsioQueue& queue, std::string host, std::uint16_t port) {
    auto impl = std::make_shared<Impl>(queue.context());
    impl->host = std::move(host);
    impl->port = port;
    impl->dialled = true;
    return std::unique_ptr<TcpTransport>(new TcpTransport(std::move(impl)));
}

std::unique_ptr<TcpTransport> TcpTransport::accepted(asio::ip::tcp::socket socket) {
    // The cast is unchecked: the socket must have been made on an io_context. The timer and
    // resolver then run on that same context.
    auto& context = static_cast<asio::io_context&>(socket.get_executor().context());
    auto impl = std::make_shared<Impl>(context);
    impl->socket = std::move(socket);
    return std::unique_ptr<TcpTransport>(new TcpTransport(std::move(impl)));
}

void TcpTransport::configure(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    // A silent peer on an idle connection is noticed after about 10 + 3 × 5 = 25 seconds.
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, keepAliveIdleSeconds);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, keepAliveIntervalSeconds);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPCNT, keepAliveProbes);
    setIntOption(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, notSentLowWater);
}

// Impl outlives this object while a linger is running, held by its timer and socket callbacks.
TcpTransport::~TcpTransport() { impl_->cancel(); }

void TcpTransport::start(StartHandler handler) { impl_->start(std::move(handler)); }

void TcpTransport::receive(std::span<std::uint8_t> into, ReceiveHandler handler) {
    impl_->receive(into, std::move(handler));
}

void TcpTransport::send(Bytes bytes, SendHandler handler) { impl_->send(std::move(bytes), std::move(handler)); }

void TcpTransport::cancel() { impl_->cancel(); }

void TcpTransport::whenClosed(std::function<void()> closed) { impl_->whenClosed(std::move(closed)); }

bool TcpTransport::isLocalLink() const { return impl_->localLink.value_or(true); }

}  // namespace vel
