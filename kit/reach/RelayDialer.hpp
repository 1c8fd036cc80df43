#pragma once

#include "kit/base/Error.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/transport/ConnectionError.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/reach/Connector.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The asking side of the relay: opens a relayed session to a room, asks
// whether a room's host is online, and asks whether a port of the asker's
// public address is reachable from the internet. Every completion runs
// exactly once, on the connector's queue; only an endpoint whose port can
// name no listener is answered at once, inside the call.
class RelayDialer {
public:
    class Failure : public Error {
    public:
        enum class Code { refused, closed };

        static Failure refused(std::string reason);
        static Failure closed();

        Code code;
        std::string reason;  // refused: the relay's reason

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.code == b.code && a.reason == b.reason;
        }

    private:
        Failure(Code code, std::string reason, const std::string& description)
            : Error(description), code(code), reason(std::move(reason)) {}
    };

    // Exactly one of the two is set: the connection, in frame mode and now
    // the caller's, or why there is none.
    using ConnectCompletion = std::function<void(std::shared_ptr<FramedConnection> connection, ErrorPtr error)>;
    using AnswerCompletion = std::function<void(std::optional<bool> answer)>;

    // A connect under way. The relay may never answer and the attempt sets
    // no timer of its own, so a caller that stops waiting cancels it: the
    // connection closes and the completion is not called. Queue only.
    class Attempt {
    public:
        struct State;
        explicit Attempt(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void cancel();

    private:
        std::shared_ptr<State> state_;
    };

    RelayDialer() = delete;

    // Sends "CLIENT <room>"; "OK" hands over the connection with framing on
    // (bytes behind the "OK" become its first frames); "ERR <reason>" or any
    // other line refuses with the reason or the whole line.
    static Attempt connect(const RelayEndpoint& relay, const std::string& room, const Connector& connector,
                           ConnectCompletion completion);
    // "STATUS <room>": true for "ONLINE", false for "OFFLINE", none for any
    // other answer, a close, or no answer within `timeout` seconds.
    static void isOnline(const RelayEndpoint& relay, const std::string& room, double timeout,
                         const Connector& connector, AnswerCompletion completion);
    // "PROBE <port>": true for "REACHABLE", false for "UNREACHABLE", none
    // otherwise, as isOnline.
    static void probe(const RelayEndpoint& relay, std::uint16_t port, double timeout, const Connector& connector,
                      AnswerCompletion completion);
};

}  // namespace vel
