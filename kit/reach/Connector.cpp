/*
 * Chooses how a host name is opened: names in the reserved "invalid" domain get a transport that
 * only reports a failed lookup, and others are dialled over TCP. Both come back as a
 * FramedConnection, so callers handle the failure like any other.
 */
#include "kit/reach/Connector.hpp"

#include "kit/base/AsioQueue.hpp"

#include <asio/error.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace vel {

namespace {

// A connection to a name that cannot exist: start reports "host not found"
// as a separate task, as every transport reports.
class UnresolvableTransport final : public Transport {
public:
    explicit UnresolvableTransport(Queue& queue) : queue_(queue), alive_(std::make_shared<bool>(true)) {}
    ~UnresolvableTransport() override { *alive_ = false; }

    void start(StartHandler handler) override {
        queue_.async([alive = alive_, handler = std::move(handler)] {
            if (*alive) handler(asio::error::host_not_found);
        });
    }
    void receive(std::span<std::uint8_t>, ReceiveHandler) override {}
    void send(Bytes, SendHandler) override {}
    void cancel() override { *alive_ = false; }
    bool isLocalLink() const override { return true; }

private:
    Queue& queue_;
    // Shared with the posted task, which may run after the transport is destroyed and so must not
    // reach through this.
    std::shared_ptr<bool> alive_;
};

}  // namespace

bool isReservedInvalidName(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view name = "invalid";
    // The dot check accepts "a.invalid" but refuses "notinvalid"; the size check keeps the index
    // from wrapping below zero.
    return lower == name || (lower.size() > name.size() && lower.ends_with(name) &&
                             lower[lower.size() - name.size() - 1] == '.');
}

Connector Connector::tcp(AsioQueue& queue) {
    // Holds the queue by reference, so the queue must outlive the connector.
    return Connector(queue, [&queue](const std::string& host, std::uint16_t port, bool framing) {
        if (isReservedInvalidName(host)) {
            return FramedConnection::make(std::make_unique<UnresolvableTransport>(queue), queue, framing);
        }
        return FramedConnection::dial(queue, host, port, framing);
    });
}

}  // namespace vel
