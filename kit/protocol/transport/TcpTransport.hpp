#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/transport/Transport.hpp"

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace vel {

class AsioQueue;

// A TCP connection on a queue's io_context. Dialled and accepted sockets get
// the same options: no-delay; keep-alive after 10 s idle, probing every 5 s,
// 3 probes; and a not-sent low-water mark, so the unsent backlog stays in
// our own count instead of vanishing into the kernel's send buffer.
class TcpTransport final : public Transport {
public:
    static constexpr std::chrono::seconds connectTimeout{8};
    static constexpr int keepAliveIdleSeconds = 10;
    static constexpr int keepAliveIntervalSeconds = 5;
    static constexpr int keepAliveProbes = 3;
    static constexpr int notSentLowWater = 128 * 1024;

    // Resolves and connects on start(); gives up with a time-out after
    // connectTimeout.
    static std::unique_ptr<TcpTransport> connect(AsioQueue& queue, std::string host, std::uint16_t port);
    // Wraps a socket a listener accepted (on the queue's io_context).
    static std::unique_ptr<TcpTransport> accepted(asio::ip::tcp::socket socket);
    // The options above, for sockets made elsewhere.
    static void configure(asio::ip::tcp::socket& socket);

    ~TcpTransport() override;

    void start(StartHandler handler) override;
    void receive(std::span<std::uint8_t> into, ReceiveHandler handler) override;
    void send(Bytes bytes, SendHandler handler) override;
    void cancel() override;
    void whenClosed(std::function<void()> closed) override;
    bool isLocalLink() const override;

    struct Impl;

private:
    explicit TcpTransport(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace vel
