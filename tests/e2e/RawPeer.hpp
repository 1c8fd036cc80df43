#pragma once

// Peers that speak only as much of the protocol as an attacker needs, over
// plain blocking sockets to the loopback interface: a connection that says
// nothing or half a frame, a hello and no more, and a paired phone that
// sends sealed records and never reads what comes back.

#include "kit/base/Bytes.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "kit/protocol/secure/HandshakeHello.hpp"
#include "kit/protocol/secure/RecordCipher.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vel::testing {

// One TCP connection to 127.0.0.1, closed with the object.
class RawSocket {
public:
    explicit RawSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect failed");
        }
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    RawSocket& operator=(RawSocket&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int fd() const { return fd_; }

    // False once the host has gone.
    bool sendAll(ByteSpan bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    bool sendFrame(ByteSpan payload) {
        const auto n = static_cast<std::uint32_t>(payload.size());
        Bytes frame{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        frame.insert(frame.end(), payload.begin(), payload.end());
        return sendAll(frame);
    }
    // One frame's payload, or none when the host ends the connection or
    // says nothing within the wait.
    std::optional<Bytes> readFrame(int waitMs = 5'000) {
        std::uint8_t head[4];
        if (!readExactly(head, 4, waitMs)) return std::nullopt;
        const std::uint32_t n = (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16) |
                                (std::uint32_t(head[2]) << 8) | head[3];
        Bytes payload(n);
        if (!readExactly(payload.data(), n, waitMs)) return std::nullopt;
        return payload;
    }
    // The host ended the connection (its end, or a reset, is waiting to be read).
    bool endedByHost(int waitMs) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) return false;
        std::uint8_t byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // Reads and drops what the host has sent so far; true once it has ended
    // the connection.
    bool readToEnd() {
        std::uint8_t chunk[4096];
        for (;;) {
            const auto got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) continue;
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

private:
    bool readExactly(std::uint8_t* into, std::size_t count, int waitMs) {
        std::size_t done = 0;
        while (done < count) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) != 1) return false;
            const auto got = ::recv(fd_, into + done, count - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    int fd_;
};

// A phone's hello as it travels.
inline Bytes helloBytes(HandshakeMode mode, const std::string& deviceID, const std::string& name,
                        const crypto::X25519PrivateKey& key) {
    return HandshakeHello(mode, deviceID, name, key.publicKey(), randomBytes(16)).encode();
}

// A paired phone that finishes its handshake and then only sends: what
// the host answers piles up on the host's side.
class SendingPhone {
public:
    SendingPhone(std::uint16_t port, const std::string& deviceID, const Bytes& secret) : socket_(port) {
        const auto key = crypto::X25519PrivateKey::generate();
        const auto mine = helloBytes(HandshakeMode::session, deviceID, "Sending Phone", key);
        if (!socket_.sendFrame(mine)) throw std::runtime_error("hello not sent");
        const auto theirs = socket_.readFrame();
        if (!theirs) throw std::runtime_error("no host hello");
        const auto hello = HandshakeHello::decode(*theirs);
        if (!hello) throw std::runtime_error("bad host hello");
        auto shared = key.agree(hello->ephemeral);
        const auto transcript = VelCrypto::transcript(mine, *theirs);
        auto keys = VelCrypto::sessionKeys(shared, secret, transcript, true);
        cipher_ = std::make_unique<RecordCipher>(keys.send, keys.receive);
    }

    bool send(MessageType type, ByteSpan payload) {
        Bytes plain{rawValue(type)};
        plain.insert(plain.end(), payload.begin(), payload.end());
        return socket_.sendFrame(cipher_->seal(plain));
    }
    RawSocket& socket() { return socket_; }

private:
    RawSocket socket_;
    std::unique_ptr<RecordCipher> cipher_;
};

}  // namespace vel::testing
