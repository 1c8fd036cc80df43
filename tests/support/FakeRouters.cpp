#include "tests/support/FakeRouters.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vel::testing {

namespace {

sockaddr_in ipv4(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// Waits for `fd` or the stop event; false once stopping.
bool waitFor(int fd, int stop, int timeoutMs = -1) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    while (true) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        return fds[1].revents == 0;
    }
}

void sleepFor(Duration delay, int stop) {
    if (delay <= Duration::zero()) return;
    pollfd fd{stop, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
}

void putU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putU32(Bytes& out, std::uint32_t v) {
    putU16(out, static_cast<std::uint16_t>(v >> 16));
    putU16(out, static_cast<std::uint16_t>(v));
}

void sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

UniqueFd bindSocket(const std::string& address, std::uint16_t port, int type) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const int on = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto a = ipv4(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
    if (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0) return UniqueFd();
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

std::pair<std::string, UniqueFd> freeLoopbackUdp(std::uint16_t port) {
    // Start at a place of this process's own, so programs running side by
    // side rarely try the same addresses.
    const int base = static_cast<int>(::getpid() % 200);
    for (int i = 0; i < 250; ++i) {
        const auto address = "127.0.0." + std::to_string(2 + (base + i) % 250);
        if (auto fd = bindSocket(address, port, SOCK_DGRAM)) return {address, std::move(fd)};
    }
    return {"", UniqueFd()};
}

// FakeNatPmpRouter ---------------------------------------------------------------

FakeNatPmpRouter::FakeNatPmpRouter(Respond respond) : respond_(std::move(respond)) {
    auto [address, socket] = freeLoopbackUdp(5351);
    address_ = address;
    socket_ = std::move(socket);
    stranger_ = bindSocket(address_, 0, SOCK_DGRAM);
    stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this] { run(); });
}

FakeNatPmpRouter::FakeNatPmpRouter(UniqueFd socket, std::string address, Respond respond)
    : socket_(std::move(socket)), address_(std::move(address)), respond_(std::move(respond)) {
    stranger_ = bindSocket(address_, 0, SOCK_DGRAM);
    stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this] { run(); });
}

FakeNatPmpRouter::~FakeNatPmpRouter() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
}

void FakeNatPmpRouter::run() {
    // A request's time is when the kernel took it in, not when this thread
    // got round to reading it, which a busy machine puts off.
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // The kernel stamps in wall-clock time: one reading of both clocks turns
    // every stamp into steady time, so the spacing of two requests is the
    // kernel's own. Reading the clocks again per request would add whatever
    // pause a busy machine puts between the two readings.
    const auto steadyAtStart = SteadyClock::now();
    const auto wallAtStart = std::chrono::system_clock::now();
    std::size_t index = 0;
    while (waitFor(socket_.get(), stop_.get())) {
        std::uint8_t buffer[1500];
        sockaddr_in from{};
        iovec data{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const auto n = ::recvmsg(socket_.get(), &message, 0);
        if (n < 0) continue;
        const socklen_t length = message.msg_namelen;
        auto at = SteadyClock::now();
        for (auto* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS) continue;
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            const auto arrived = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            at = steadyAtStart + std::chrono::duration_cast<Duration>(arrived - wallAtStart);
        }
        const Bytes request(buffer, buffer + n);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({request, at});
        }
        changed_.notify_all();
        if (!respond_) continue;
        for (const auto& reply : respond_(request, index)) {
            sleepFor(reply.delay, stop_.get());
            const int fd = reply.fromStranger ? stranger_.get() : socket_.get();
            ::sendto(fd, reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
        }
        ++index;
    }
}

std::vector<FakeNatPmpRouter::Request> FakeNatPmpRouter::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeNatPmpRouter::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

Bytes FakeNatPmpRouter::addressReply(std::uint16_t result, std::array<std::uint8_t, 4> address, std::uint8_t opcode) {
    Bytes reply{0, opcode};
    putU16(reply, result);
    putU32(reply, 1234);  // seconds since the router started
    reply.insert(reply.end(), address.begin(), address.end());
    return reply;
}

Bytes FakeNatPmpRouter::mappingReply(std::uint16_t result, std::uint16_t internal, std::uint16_t external,
                                     std::uint32_t lifetime, std::uint8_t opcode) {
    Bytes reply{0, opcode};
    putU16(reply, result);
    putU32(reply, 1234);
    putU16(reply, internal);
    putU16(reply, external);
    putU32(reply, lifetime);
    return reply;
}

FakeNatPmpRouter::Respond FakeNatPmpRouter::answering(std::array<std::uint8_t, 4> external) {
    return [external](const Bytes& request, std::size_t) -> std::vector<Reply> {
        if (request.size() == 2 && request[1] == 0) return {{addressReply(0, external)}};
        if (request.size() == 12 && request[1] == 2) {
            const auto internal = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
            const auto lifetime = static_cast<std::uint32_t>((request[8] << 24) | (request[9] << 16) |
                                                             (request[10] << 8) | request[11]);
            return {{mappingReply(0, internal, internal, lifetime)}};
        }
        return {};
    };
}

// FakeGatewayDevice --------------------------------------------------------------

std::string FakeGatewayDevice::HttpExchange::soapAction() const {
    const auto found = headers.find("soapaction");
    if (found == headers.end()) return "";
    const auto hash = found->second.find('#');
    if (hash == std::string::npos) return "";
    auto action = found->second.substr(hash + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    return action;
}

FakeGatewayDevice::FakeGatewayDevice(SearchHandler onSearch, Handler onHttp)
    : onSearch_(std::move(onSearch)), onHttp_(std::move(onHttp)) {
    auto [address, socket] = freeLoopbackUdp(0);
    address_ = address;
    ssdp_ = std::move(socket);
    http_ = bindSocket(address_, 0, SOCK_STREAM);
    ssdpPort_ = boundPort(ssdp_.get());
    httpPort_ = boundPort(http_.get());
    stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    threads_.emplace_back([this] { runSsdp(); });
    threads_.emplace_back([this] { runHttp(); });
}

FakeGatewayDevice::FakeGatewayDevice(UniqueFd ssdp, UniqueFd http, std::string address, SearchHandler onSearch,
                                     Handler onHttp)
    : ssdp_(std::move(ssdp)), http_(std::move(http)), address_(std::move(address)), onSearch_(std::move(onSearch)),
      onHttp_(std::move(onHttp)) {
    ssdpPort_ = boundPort(ssdp_.get());
    httpPort_ = boundPort(http_.get());
    stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    threads_.emplace_back([this] { runSsdp(); });
    threads_.emplace_back([this] { runHttp(); });
}

FakeGatewayDevice::~FakeGatewayDevice() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    for (auto& thread : threads_) thread.join();
}

std::string FakeGatewayDevice::httpBase() const { return "http://" + address_ + ":" + std::to_string(httpPort_); }

void FakeGatewayDevice::runSsdp() {
    while (waitFor(ssdp_.get(), stop_.get())) {
        char buffer[4096];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto n = ::recvfrom(ssdp_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        const std::string search(buffer, static_cast<std::size_t>(n));
        {
            std::lock_guard lock(mutex_);
            searches_.push_back(search);
            const auto* raw = reinterpret_cast<const std::uint8_t*>(&from);
            lastSearcher_ = std::vector<std::uint8_t>(raw, raw + length);
        }
        changed_.notify_all();
        if (!onSearch_) continue;
        for (auto datagram : onSearch_(search)) {
            for (auto at = datagram.find("{http}"); at != std::string::npos; at = datagram.find("{http}")) {
                datagram.replace(at, 6, httpBase());
            }
            ::sendto(ssdp_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     length);
        }
    }
}

void FakeGatewayDevice::chatter(std::string datagram, Duration period) {
    threads_.emplace_back([this, datagram = std::move(datagram), period] {
        while (!stopping_) {
            std::optional<std::vector<std::uint8_t>> to;
            {
                std::lock_guard lock(mutex_);
                to = lastSearcher_;
            }
            if (to) {
                ::sendto(ssdp_.get(), datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(to->data()), static_cast<socklen_t>(to->size()));
            }
            sleepFor(period, stop_.get());
        }
    });
}

void FakeGatewayDevice::runHttp() {
    while (waitFor(http_.get(), stop_.get())) {
        const UniqueFd connection(::accept4(http_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) serve(connection.get());
    }
}

void FakeGatewayDevice::serve(int connection) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!waitFor(connection, stop_.get(), 5000)) return;
        char buffer[4096];
        const auto n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    HttpExchange exchange;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < headerEnd) {
        auto lineEnd = data.find("\r\n", lineStart);
        const auto line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const auto space = line.find(' ');
            exchange.method = line.substr(0, space);
            exchange.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        exchange.headers[name] = value;
    }
    std::size_t contentLength = 0;
    if (const auto found = exchange.headers.find("content-length"); found != exchange.headers.end()) {
        contentLength = std::stoul(found->second);
    }
    exchange.body = data.substr(headerEnd + 4);
    while (exchange.body.size() < contentLength) {
        if (!waitFor(connection, stop_.get(), 5000)) return;
        char buffer[4096];
        const auto n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        exchange.body.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
    }
    changed_.notify_all();

    const auto response = onHttp_ ? onHttp_(exchange) : HttpResponse{404, "", {}, {}, false};
    sleepFor(response.delay, stop_.get());
    if (response.hangUp || stopping_) return;
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& header : response.headers) out += header + "\r\n";
    out += "\r\n";
    sendAll(connection, out);
    sendAll(connection, response.body);
}

std::vector<std::string> FakeGatewayDevice::searches() {
    std::lock_guard lock(mutex_);
    return searches_;
}

std::vector<FakeGatewayDevice::HttpExchange> FakeGatewayDevice::exchanges() {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

bool FakeGatewayDevice::waitForExchange(const std::function<bool(const HttpExchange&)>& match,
                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::any_of(exchanges_.begin(), exchanges_.end(), match); });
}

bool FakeGatewayDevice::waitForExchanges(const std::function<bool(const std::vector<HttpExchange>&)>& done,
                                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(exchanges_); });
}

std::string FakeGatewayDevice::searchReply(const std::string& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: "
           "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nUSN: uuid:fake::upnp:rootdevice\r\nLOCATION: " +
           location + "\r\nSERVER: Fake/1.0 UPnP/1.1\r\n\r\n";
}

std::string FakeGatewayDevice::description(const std::string& serviceType, const std::string& controlURL) {
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><serviceList><service>"
           "<serviceType>" +
           serviceType + "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>" +
           controlURL + "</controlURL></service></serviceList></device></root>\n";
}

std::string FakeGatewayDevice::soapResponse(const std::string& action, const std::string& service,
                                            const std::vector<std::pair<std::string, std::string>>& values) {
    std::string body = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
                       action + "Response xmlns:u=\"" + service + "\">";
    for (const auto& [name, value] : values) body += "<" + name + ">" + value + "</" + name + ">";
    return body + "</u:" + action + "Response></s:Body></s:Envelope>";
}

std::string FakeGatewayDevice::soapFault(int code) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
           "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
           "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode> " +
           std::to_string(code) + " </errorCode><errorDescription>Refused</errorDescription></UPnPError></detail>"
           "</s:Fault></s:Body></s:Envelope>";
}

}  // namespace vel::testing
