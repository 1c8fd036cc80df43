#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/UniqueFd.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vel::testing {

// A bound IPv4 socket (UDP or TCP listening) at address:port; port 0 takes
// any. Invalid when the address is taken.
UniqueFd bindSocket(const std::string& address, std::uint16_t port, int type);
// The port a bound socket got.
std::uint16_t boundPort(int fd);
// A free loopback address 127.0.0.N (N from 2 on) whose UDP `port` nobody
// holds, as a bound UDP socket; tests running side by side each get their own.
std::pair<std::string, UniqueFd> freeLoopbackUdp(std::uint16_t port);

// A NAT-PMP router on one UDP socket: writes down every request and answers
// it as `respond` says, from its own thread.
class FakeNatPmpRouter {
public:
    struct Reply {
        Bytes bytes;
        bool fromStranger = false;  // sent from another socket, as any device on the network could
        Duration delay{};           // after the request (and after the reply before it)
    };
    struct Request {
        Bytes bytes;
        TimePoint at;
    };
    using Respond = std::function<std::vector<Reply>(const Bytes& request, std::size_t index)>;

    // Listens on 127.0.0.N:5351 with a free N.
    explicit FakeNatPmpRouter(Respond respond);
    // Listens on a socket the test bound (for instance inside a namespace).
    FakeNatPmpRouter(UniqueFd socket, std::string address, Respond respond);
    ~FakeNatPmpRouter();

    const std::string& address() const { return address_; }
    std::vector<Request> requests();
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(15));

    static Bytes addressReply(std::uint16_t result, std::array<std::uint8_t, 4> address, std::uint8_t opcode = 128);
    static Bytes mappingReply(std::uint16_t result, std::uint16_t internal, std::uint16_t external,
                              std::uint32_t lifetime, std::uint8_t opcode = 130);
    // Answers every address request with `external` and every mapping
    // request with the internal port as external port and the lifetime asked.
    static Respond answering(std::array<std::uint8_t, 4> external);

private:
    void run();

    UniqueFd socket_;
    UniqueFd stranger_;
    UniqueFd stop_;
    std::string address_;
    Respond respond_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// An Internet Gateway Device: an SSDP responder on UDP and an HTTP server on
// TCP, both on one address, each with its own thread. Every search and
// every HTTP exchange is written down.
class FakeGatewayDevice {
public:
    struct HttpExchange {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::string soapAction() const;  // the action name out of the SOAPAction header
    };
    struct HttpResponse {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // extra header lines
        Duration delay{};
        bool hangUp = false;  // close without answering
    };
    using Handler = std::function<HttpResponse(const HttpExchange&)>;
    // The datagrams to answer one search with (the location names this
    // device's HTTP address where "{http}" stands).
    using SearchHandler = std::function<std::vector<std::string>(const std::string& search)>;

    // On a free 127.0.0.N, ports chosen by the system.
    FakeGatewayDevice(SearchHandler onSearch, Handler onHttp);
    // On sockets the test bound: UDP for SSDP (possibly in a group), TCP listening.
    FakeGatewayDevice(UniqueFd ssdp, UniqueFd http, std::string address, SearchHandler onSearch, Handler onHttp);
    ~FakeGatewayDevice();

    const std::string& address() const { return address_; }
    std::uint16_t ssdpPort() const { return ssdpPort_; }
    std::string httpBase() const;  // "http://127.0.0.N:P"
    std::vector<std::string> searches();
    std::vector<HttpExchange> exchanges();
    bool waitForExchange(const std::function<bool(const HttpExchange&)>& match,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Until the exchanges so far satisfy `done`.
    bool waitForExchanges(const std::function<bool(const std::vector<HttpExchange>&)>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Sends `datagram` to whoever searched last, every `period`, until the
    // device goes away.
    void chatter(std::string datagram, Duration period);

    // A search reply naming `location`.
    static std::string searchReply(const std::string& location);
    // A description with one service of `serviceType` controlled at `controlURL`.
    static std::string description(const std::string& serviceType, const std::string& controlURL);
    // A SOAP reply body with the arguments of `action`'s response.
    static std::string soapResponse(const std::string& action, const std::string& service,
                                    const std::vector<std::pair<std::string, std::string>>& values);
    static std::string soapFault(int code);

private:
    void runSsdp();
    void runHttp();
    void serve(int connection);

    UniqueFd ssdp_;
    UniqueFd http_;
    UniqueFd stop_;
    std::string address_;
    std::uint16_t ssdpPort_ = 0;
    std::uint16_t httpPort_ = 0;
    SearchHandler onSearch_;
    Handler onHttp_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> searches_;
    std::vector<HttpExchange> exchanges_;
    std::optional<std::vector<std::uint8_t>> lastSearcher_;  // sockaddr bytes
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

}  // namespace vel::testing
