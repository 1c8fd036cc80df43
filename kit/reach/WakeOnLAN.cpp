/*
 * Builds one packet per readable address and sends them all to each target and port over UDP.
 * wake() starts one Send per target and port on the queue; each resolves its target, opens a
 * socket and sends the packets one after another. When a Send ends it counts down the shared Wake,
 * and the last one runs `done`. The packets are shared read-only, but the count has no lock, so
 * the sends must stay on the queue's thread.
 */
#include "kit/reach/WakeOnLAN.hpp"

#include <asio/ip/udp.hpp>

#include <memory>

namespace vel::WakeOnLAN {

namespace {

// Two digits at most keep the value within 255, so the cast loses nothing: "7f" is 7 * 16 + 15 =
// 127. A sign or an "0x" prefix fails as a non-digit.
std::optional<std::uint8_t> hexByte(std::string_view piece) {
    if (piece.empty() || piece.size() > 2) return std::nullopt;
    unsigned value = 0;
    for (const char c : piece) {
        value *= 16;
        if (c >= '0' && c <= '9') {
            value += static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value += static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value += static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(value);
}

// Counts the sends still under way; the last one to end calls `done`.
struct Wake {
    // Must hold the full number of sends before the first one starts, or an early end would reach
    // zero too soon.
    std::size_t remaining = 0;
    std::function<void()> done;
    void sendEnded() {
        // Emptied before the call, so what `done` captured is released once it has run.
        if (--remaining == 0 && done) std::exchange(done, nullptr)();
    }
};

// One send to one target and port, on the queue's thread. It ends exactly
// once, whichever comes first: the last datagram sent, a failure, or the
// time-out.
class Send : public std::enable_shared_from_this<Send> {
public:
    Send(AsioQueue& queue, std::shared_ptr<const std::vector<Bytes>> packets, std::shared_ptr<Wake> wake)
        : queue_(queue), resolver_(queue.context()), socket_(queue.context()), packets_(std::move(packets)),
          wake_(std::move(wake)) {}

    void start(const std::string& target, std::uint16_t port) {
        // One timer covers the resolving and all datagrams together. The handlers' shared pointers
        // keep this object alive, as wake() keeps none.
        timeout_ = queue_.after(sendTimeout, [self = shared_from_this()] { self->end(); });
        resolver_.async_resolve(target, std::to_string(port), asio::ip::udp::resolver::numeric_service,
                                [self = shared_from_this()](std::error_code error,
                                                            asio::ip::udp::resolver::results_type results) {
                                    if (error || results.empty()) return self->end();
                                    // Only the first resolved endpoint is used; the others are not
                                    // tried if it fails.
                                    self->open(results.begin()->endpoint());
                                });
    }

private:
    void open(const asio::ip::udp::endpoint& endpoint) {
        // The time-out may strike when the resolver's answer is already waiting to run, and
        // cancelling can't call that back. Without this check the closed socket would be opened
        // again.
        if (ended_) return;
        std::error_code error;
        socket_.open(endpoint.protocol(), error);
        // Without this Linux refuses a broadcast target.
        if (!error) socket_.set_option(asio::socket_base::broadcast(true), error);
        if (error) return end();
        endpoint_ = endpoint;
        sendNext();
    }

    void sendNext() {
        if (ended_) return;
        if (next_ == packets_->size()) return end();
        // The buffer only points at the packet's bytes, which stay valid because the handler holds
        // this object and so `packets_`. The index moves on first, so the handler continues with
        // the next packet.
        const auto& packet = (*packets_)[next_++];
        socket_.async_send_to(asio::buffer(packet), endpoint_,
                              [self = shared_from_this()](std::error_code error, std::size_t) {
                                  if (error) return self->end();
                                  self->sendNext();
                              });
    }

    void end() {
        // Closing the socket makes a pending send finish with an error, which leads back here;
        // without this check the count would drop twice.
        if (ended_) return;
        ended_ = true;
        timeout_.cancel();
        resolver_.cancel();
        std::error_code ignored;
        socket_.close(ignored);
        wake_->sendEnded();
    }

    // Held by reference, so the queue must outlive every send.
    AsioQueue& queue_;
    asio::ip::udp::resolver resolver_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint endpoint_;
    std::shared_ptr<const std::vector<Bytes>> packets_;
    std::shared_ptr<Wake> wake_;
    TimerHandle timeout_;
    std::size_t next_ = 0;
    bool ended_ = false;
};

}  // namespace

std::optional<HardwareAddress> hardwareAddress(std::string_view text) {
    HardwareAddress address{};
    std::size_t count = 0;
    std::size_t start = 0;
    // "<=" admits the empty piece behind a trailing separator, where `start` equals the size; it
    // is dropped like other empty pieces.
    while (start <= text.size()) {
        const auto end = text.find_first_of(":-", start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            // Leading zeros are allowed ("001" is 1); the value must fit a byte.
            auto trimmed = piece;
            while (trimmed.size() > 2 && trimmed.front() == '0') trimmed.remove_prefix(1);
            const auto value = hexByte(trimmed);
            // A seventh piece is refused here, before it could be written past the array.
            if (!value || count == address.size()) return std::nullopt;
            address[count++] = *value;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (count != address.size()) return std::nullopt;
    return address;
}

std::optional<Bytes> magicPacket(std::string_view text) {
    const auto address = hardwareAddress(text);
    if (!address) return std::nullopt;
    Bytes packet(6, 0xFF);
    packet.reserve(102);
    // 6 + 16 * 6 gives the 102 bytes reserved above.
    for (int i = 0; i < 16; ++i) packet.insert(packet.end(), address->begin(), address->end());
    return packet;
}

void wake(const std::vector<std::string>& addresses, const std::vector<std::string>& targets, AsioQueue& queue,
          std::function<void()> done) {
    auto packets = std::make_shared<std::vector<Bytes>>();
    for (const auto& address : addresses) {
        // An unreadable address is skipped without a report; the others are still sent.
        if (auto packet = magicPacket(address)) packets->push_back(std::move(*packet));
    }
    if (packets->empty() || targets.empty()) {
        if (done) queue.async(std::move(done));
        return;
    }
    auto state = std::make_shared<Wake>();
    // Two targets on two ports make 4 sends, however many packets each one carries.
    state->remaining = targets.size() * ports.size();
    state->done = std::move(done);
    // The targets are copied because the caller's list may be gone when this runs.
    queue.async([&queue, packets = std::shared_ptr<const std::vector<Bytes>>(packets), targets, state] {
        for (const auto& target : targets) {
            for (const auto port : ports) std::make_shared<Send>(queue, packets, state)->start(target, port);
        }
    });
}

}  // namespace vel::WakeOnLAN
