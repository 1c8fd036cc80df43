/*
 * Runs a small relay on a loopback port that joins two TCP connections into one. A connection
 * starts by sending text lines, which go from read() through process() to handleLine(). A host
 * registers a room, a phone asks for that room and waits, and a further connection accepts the
 * phone by its id; from then on bytes cross between those two unparsed. Sockets and tables are
 * used on one SerialQueue and need no locks, so the public methods other than port() enter it with
 * sync().
 */
#include "tests/support/TestRelay.hpp"

#include "kit/base/SerialQueue.hpp"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <vector>
#include <set>
#include <string>

namespace vel::testing {

namespace {

// Limit for one request: the newline must come within the first 1024 bytes, so a line holds at
// most 1023 before it.
constexpr std::size_t maxLine = 1024;

// Also removes the carriage return of a CRLF ending. "HOST " shrinks to "HOST", which no longer
// matches the keyword with its space, so a request without an argument is answered as unknown.
std::string trimmed(std::string line) {
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

}  // namespace

struct TestRelay::Impl : std::enable_shared_from_this<Impl> {
    struct Conn : std::enable_shared_from_this<Conn> {
        // A connection leaves `lines` once: HOST makes it a host until it closes, CLIENT makes it
        // wait, ACCEPT splices both it and the waiting phone, and an error reply sets it closing.
        enum class Role { lines, host, waiting, spliced, closing };

        Conn(Impl& relay, asio::ip::tcp::socket socket) : relay(relay), socket(std::move(socket)) {}

        // A plain reference: pending reads and writes keep the Conn alive but not the relay, so
        // the relay must outlast their handlers.
        Impl& relay;
        asio::ip::tcp::socket socket;
        std::array<char, 16 * 1024> chunk{};
        std::string pending;  // received, not yet handled or forwarded
        std::deque<std::string> writes;
        bool writing = false;
        bool closeAfterWrites = false;
        bool closed = false;
        Role role = Role::lines;
        std::string room;
        // Weak, because two joined connections owning each other would never be freed.
        std::weak_ptr<Conn> partner;

        void read() {
            socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& error,
                                                                                  std::size_t count) {
                // close() aborts the outstanding read, whose handler still runs and must not touch
                // the connection again.
                if (self->closed) return;
                // The peer's end of stream arrives here as an error too.
                if (error) {
                    self->close();
                    return;
                }
                self->pending.append(self->chunk.data(), count);
                self->process();
                if (!self->closed) self->read();
            });
        }

        // Handles whatever has arrived, and looks at the role again after each line because
        // handleLine() may change it. If ACCEPT and the first payload bytes come in one chunk, the
        // next round finds the role spliced and forwards the rest untouched.
        void process() {
            while (!closed) {
                if (role == Role::spliced) {
                    if (auto other = partner.lock(); other && !pending.empty()) other->write(std::move(pending));
                    // Bytes for a partner that is gone are dropped; after the move above, this
                    // also puts the string back into a known state.
                    pending.clear();
                    return;
                }
                // A waiting phone says nothing before its "OK"; a host only pings.
                if (role == Role::waiting || role == Role::closing) return;
                const auto newline = pending.find('\n');
                if (newline == std::string::npos) {
                    if (pending.size() >= maxLine) close();
                    return;
                }
                if (newline >= maxLine) {
                    close();
                    return;
                }
                auto line = trimmed(pending.substr(0, newline));
                pending.erase(0, newline + 1);
                relay.handleLine(shared_from_this(), line);
            }
        }

        // Only one async_write may run at a time, or the bytes of two could mix, so later strings
        // queue up behind it.
        void write(std::string bytes) {
            if (closed) return;
            writes.push_back(std::move(bytes));
            if (!writing) writeNext();
        }
        void writeLine(const std::string& line) { write(line + "\n"); }
        void writeLineAndClose(const std::string& line) {
            role = Role::closing;
            writeLine(line);
            // Setting this after the write is in time: completion handlers do not run inside
            // async_write, so writeNext() sees the flag once the line is out.
            closeAfterWrites = true;
        }

        void writeNext() {
            if (writes.empty()) {
                if (closeAfterWrites) close();
                return;
            }
            writing = true;
            // The buffer points into the front string, which must stay put until the handler pops
            // it; push_back on a deque does not move existing elements.
            asio::async_write(socket, asio::buffer(writes.front()),
                              [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                                  self->writing = false;
                                  if (self->closed) return;
                                  self->writes.pop_front();
                                  if (error) {
                                      self->close();
                                      return;
                                  }
                                  self->writeNext();
                              });
        }

        // Safe to repeat: `closed` is set first, so the call that comes back from the partner
        // returns at once.
        void close() {
            if (closed) return;
            closed = true;
            asio::error_code ignored;
            socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            relay.forget(*this);
            // A joined pair ends together, as one connection would.
            if (auto other = partner.lock()) {
                partner.reset();
                // Bytes already taken over for the other side still go out: with something queued
                // or in flight it closes only after its last write.
                if (other->writes.empty() && !other->writing) {
                    other->close();
                } else {
                    other->closeAfterWrites = true;
                }
            }
        }
    };

    // Declared before the acceptor and the connections so that it is destroyed after them; their
    // sockets use its context.
    SerialQueue queue{"velmora.relay"};
    asio::ip::tcp::acceptor acceptor{queue.context()};
    std::uint16_t port = 0;
    std::set<std::shared_ptr<Conn>> connections;
    std::map<std::string, std::weak_ptr<Conn>> rooms;
    std::map<std::string, std::weak_ptr<Conn>> waiting;  // by id
    std::uint64_t nextID = 1;
    std::size_t splices = 0;

    void listen() {
        // Port 0 lets the system pick a free port, read back below once bound, so several relays
        // can run side by side.
        const asio::ip::tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(local.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(local);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        acceptNext();
    }

    void acceptNext() {
        acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket socket) {
            // Closing the acceptor in shutdown() ends the loop here and releases the reference to
            // the relay that the handler holds.
            if (error) return;
            auto conn = std::make_shared<Conn>(*self, std::move(socket));
            self->connections.insert(conn);
            conn->read();
            self->acceptNext();
        });
    }

    void forget(Conn& conn) {
        for (auto it = rooms.begin(); it != rooms.end();) {
            // Compares the connection and not the room name: when a second host has taken over the
            // room, closing the first leaves the new entry in place.
            if (it->second.lock().get() == &conn || it->second.expired()) {
                it = rooms.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->get() == &conn) {
                // Handlers still hold it; the set only keeps it reachable.
                connections.erase(it);
                break;
            }
        }
    }

    // The keyword includes its trailing space: "HOST abc" with "HOST " gives "abc".
    static std::optional<std::string> argument(const std::string& line, std::string_view keyword) {
        if (!line.starts_with(keyword)) return std::nullopt;
        return line.substr(keyword.size());
    }

    void handleLine(const std::shared_ptr<Conn>& conn, const std::string& line) {
        // An ACCEPT on this connection would be ignored as well, so a host has to accept on a new
        // one.
        if (conn->role == Conn::Role::host) return;  // pings, and nothing else is expected
        if (auto room = argument(line, "HOST ")) {
            conn->role = Conn::Role::host;
            conn->room = *room;
            // A later host for the same room replaces the earlier one, whose connection stays open
            // but gets no more INCOMING lines.
            rooms[*room] = conn;
            conn->writeLine("OK");
        } else if (auto room = argument(line, "CLIENT ")) {
            // Checking contains() first keeps operator[] from adding an empty room for every
            // unknown name.
            auto host = rooms.contains(*room) ? rooms[*room].lock() : nullptr;
            if (!host) {
                conn->writeLineAndClose("ERR offline");
                return;
            }
            // The first phone gets "1": the host reads "INCOMING 1" and a new connection answers
            // "ACCEPT 1". Ids are not reused.
            const auto id = std::to_string(nextID++);
            conn->role = Conn::Role::waiting;
            waiting[id] = conn;
            host->writeLine("INCOMING " + id);
        } else if (auto id = argument(line, "ACCEPT ")) {
            auto phone = waiting.contains(*id) ? waiting[*id].lock() : nullptr;
            // An id works once, so a second ACCEPT for it gets "ERR gone". A phone that hung up
            // keeps its entry until then, which is why the next check is needed.
            waiting.erase(*id);
            if (!phone || phone->closed) {
                conn->writeLineAndClose("ERR gone");
                return;
            }
            conn->role = Conn::Role::spliced;
            phone->role = Conn::Role::spliced;
            conn->partner = phone;
            phone->partner = conn;
            ++splices;
            // Both OK lines are queued before any forwarded bytes, so each side reads its OK
            // first.
            conn->writeLine("OK");
            phone->writeLine("OK");
            // Whatever either sent early goes across now.
            phone->process();
        } else if (auto room = argument(line, "STATUS ")) {
            const bool online = rooms.contains(*room) && !rooms[*room].expired();
            conn->writeLine(online ? "ONLINE" : "OFFLINE");
        } else if (auto port = argument(line, "PROBE ")) {
            probe(conn, *port);
        } else {
            conn->writeLineAndClose("ERR unknown request");
        }
    }

    // Connects back to the asker's address; only loopback askers exist here.
    void probe(const std::shared_ptr<Conn>& conn, const std::string& portText) {
        asio::error_code error;
        const auto peer = conn->socket.remote_endpoint(error);
        unsigned long port = 0;
        try {
            // stoul throws on text without a leading number, which becomes port 0 and so
            // UNREACHABLE.
            port = std::stoul(portText);
        } catch (...) {
            port = 0;
        }
        if (error || !peer.address().is_loopback() || port == 0 || port > 65535) {
            conn->writeLine("UNREACHABLE");
            return;
        }
        auto socket = std::make_shared<asio::ip::tcp::socket>(queue.context());
        auto timer = std::make_shared<asio::steady_timer>(queue.context(), std::chrono::seconds(2));
        // After two seconds the socket is closed, which makes the pending connect fail and so
        // sends UNREACHABLE. A connect that finishes earlier cancels the timer, and `e` is then
        // set.
        timer->async_wait([socket](const asio::error_code& e) {
            if (!e) {
                asio::error_code ignored;
                socket->close(ignored);
            }
        });
        socket->async_connect({peer.address(), static_cast<std::uint16_t>(port)},
                              [conn, socket, timer](const asio::error_code& e) {
                                  timer->cancel();
                                  asio::error_code ignored;
                                  socket->close(ignored);
                                  conn->writeLine(e ? "UNREACHABLE" : "REACHABLE");
                              });
    }

    void shutdown() {
        asio::error_code ignored;
        acceptor.close(ignored);
        // A copy, because each close() erases its connection from the set through forget().
        auto all = connections;
        for (const auto& conn : all) conn->close();
        connections.clear();
    }
};

TestRelay::TestRelay() : impl_(std::make_shared<Impl>()) {
    impl_->queue.sync([impl = impl_.get()] { impl->listen(); });
}

TestRelay::~TestRelay() {
    impl_->queue.sync([impl = impl_.get()] { impl->shutdown(); });
    // The aborted reads and accepts complete as tasks of their own; once
    // they have run, nothing on the queue refers to the relay any more.
    impl_->queue.sync([] {});
    impl_->queue.sync([] {});
}

// Needs no trip to the queue: the port is written once, before the constructor returns.
std::uint16_t TestRelay::port() const { return impl_->port; }

std::size_t TestRelay::roomCount() const {
    std::size_t count = 0;
    impl_->queue.sync([&] {
        for (const auto& [room, host] : impl_->rooms)
            if (!host.expired()) ++count;
    });
    return count;
}

// Counts every join so far; it does not go down when a pair ends.
std::size_t TestRelay::spliceCount() const {
    std::size_t count = 0;
    impl_->queue.sync([&] { count = impl_->splices; });
    return count;
}

void TestRelay::dropHosts() {
    impl_->queue.sync([impl = impl_.get()] {
        // Collected first, since close() erases from `rooms` and would invalidate the loop's
        // iterator. Joined pairs are separate connections and keep running.
        std::vector<std::shared_ptr<Impl::Conn>> hosts;
        for (const auto& [room, host] : impl->rooms)
            if (auto conn = host.lock()) hosts.push_back(conn);
        for (const auto& conn : hosts) conn->close();
    });
}

}  // namespace vel::testing
