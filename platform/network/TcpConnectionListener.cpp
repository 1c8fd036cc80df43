/*
 * Accepts TCP connections on an asio io_context and hands them, with the peer's address as text,
 * to the owner's handlers. The factory opens the socket at once, so a failure to make one throws
 * there; binding and listening wait for start, which posts begin to the context. From then on
 * accepts form a chain with one outstanding at a time, until stop or a fatal error ends it. The
 * shared state is held by pending operations too, so it can outlive the public object, whose
 * destructor stops it and drops the handlers.
 */
#include "platform/network/TcpConnectionListener.hpp"

#include "kit/base/AsioQueue.hpp"
#include "kit/protocol/transport/ConnectionError.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <cerrno>

namespace vel {

namespace {

// Out of descriptors or kernel memory: accepting again at once would spin,
// so the listener waits this long, leaving the queued connections to the
// kernel's backlog.
constexpr std::chrono::milliseconds exhaustedPause{100};

enum class AcceptOutcome { again, pause, stop };

// Decides by errno value whether accepting can go on. The stop group means the acceptor itself is
// unusable, so trying again would fail without end. A value not listed, such as ECONNABORTED from
// a peer that left the backlog, goes straight to the next accept.
AcceptOutcome classify(const asio::error_code& error) {
    switch (error.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: return AcceptOutcome::pause;
        case EBADF:
        case EINVAL:
        case ENOTSOCK:
        case EOPNOTSUPP: return AcceptOutcome::stop;
        default: return AcceptOutcome::again;  // that one connection went wrong, not the listener
    }
}

// On a dual-stack socket an IPv4 peer shows up as a v4-mapped IPv6 address. Unwrapping it turns
// ::ffff:a.b.c.d into a.b.c.d, the text an IPv4-only listener would give for the same peer.
std::string addressText(asio::ip::address address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

struct Listening : std::enable_shared_from_this<Listening> {
    Listening(asio::io_context& context, std::uint16_t port) : acceptor(context), pause(context), port(port) {}

    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer pause;
    std::uint16_t port;
    bool dualStack = false;
    // Set once and not cleared again. Completions already queued in the context check it, because
    // closing the acceptor cannot call those back.
    bool stopped = false;
    ConnectionListener::Handlers handlers;

    void open() {
        asio::error_code error;
        acceptor.open(asio::ip::tcp::v6(), error);
        if (!error) {
            // Has to come before bind. If the socket will not take IPv4 as well, it is closed,
            // since the IPv4 open below would fail on an acceptor that is still open.
            acceptor.set_option(asio::ip::v6_only(false), error);
            dualStack = !error;
            if (error) acceptor.close();
        }
        if (!dualStack) {
            error.clear();
            acceptor.open(asio::ip::tcp::v4(), error);
            if (error) throw NetworkError(error);
        }
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }

    void begin() {
        if (stopped) return;
        const auto any = dualStack ? asio::ip::address(asio::ip::address_v6::any())
                                   : asio::ip::address(asio::ip::address_v4::any());
        asio::error_code error;
        acceptor.bind({any, port}, error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        std::uint16_t bound = 0;
        // Read back from the socket because port 0 lets the system choose; ready then hears the
        // real number.
        if (!error) bound = acceptor.local_endpoint(error).port();
        if (error) {
            fail(error);
            return;
        }
        if (handlers.ready) handlers.ready(bound);
        acceptNext();
    }

    void acceptNext() {
        if (stopped) return;
        acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket socket) {
            self->accepted(error, std::move(socket));
        });
    }

    void accepted(const asio::error_code& error, asio::ip::tcp::socket socket) {
        if (stopped || error == asio::error::operation_aborted) return;
        if (error) {
            switch (classify(error)) {
                case AcceptOutcome::again: acceptNext(); return;
                case AcceptOutcome::stop: fail(error); return;
                case AcceptOutcome::pause:
                    pause.expires_after(exhaustedPause);
                    pause.async_wait([self = shared_from_this()](const asio::error_code& waited) {
                        // Cancelling the timer in stop ends the wait with an error, so the chain
                        // is not taken up again.
                        if (!waited) self->acceptNext();
                    });
                    return;
            }
        }
        asio::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        // A peer that already left has no address to judge it by.
        if (!peerError && handlers.connection) {
            handlers.connection(TcpTransport::accepted(std::move(socket)), addressText(peer.address()));
        }
        acceptNext();
    }

    void fail(const asio::error_code& error) {
        // Stops first, so the handler meets a closed listener. The handler is moved to a local
        // before the call because it may destroy the owner, whose destructor clears the handlers
        // while this one is still running.
        stop();
        if (auto failed = std::move(handlers.failed)) failed(NetworkError(error));
        handlers = {};
    }

    void stop() {
        if (stopped) return;
        stopped = true;
        asio::error_code ignored;
        acceptor.close(ignored);
        pause.cancel();
    }
};

class TcpConnectionListener final : public ConnectionListener {
public:
    explicit TcpConnectionListener(std::shared_ptr<Listening> listening) : listening_(std::move(listening)) {}
    ~TcpConnectionListener() override {
        listening_->stop();
        listening_->handlers = {};
    }

    void start(Handlers handlers) override {
        if (started_) return;
        started_ = true;
        listening_->handlers = std::move(handlers);
        // Handlers never run inside the call that asked for them.
        asio::post(listening_->acceptor.get_executor(), [listening = listening_] { listening->begin(); });
    }

private:
    std::shared_ptr<Listening> listening_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<ConnectionListener> makeTcpConnectionListener(Queue& queue, std::uint16_t port) {
    auto* asioQueue = dynamic_cast<AsioQueue*>(&queue);
    if (!asioQueue) throw ListenerError::queueCannotRunSockets();
    auto listening = std::make_shared<Listening>(asioQueue->context(), port);
    listening->open();
    return std::make_unique<TcpConnectionListener>(std::move(listening));
}

}  // namespace vel
