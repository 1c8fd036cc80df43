#pragma once

#include "kit/protocol/messages/SessionEnums.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vel {

// Where the phone client stands. `failed` and `closed` carry the text the
// phone shows; equality compares the case and its payload.
class ClientState {
public:
    enum class Case : std::uint8_t { connecting, awaitingApproval, connected, failed, closed, idle };

    static ClientState connecting(PathKind path) { return ClientState(Case::connecting, path); }
    // Pairing: the channel is up and both screens show `code`.
    static ClientState awaitingApproval(std::string code) { return ClientState(Case::awaitingApproval, {}, std::move(code)); }
    static ClientState connected(PathKind path) { return ClientState(Case::connected, path); }
    static ClientState failed(std::string text) { return ClientState(Case::failed, {}, std::move(text)); }
    static ClientState closed(std::string text) { return ClientState(Case::closed, {}, std::move(text)); }
    static ClientState idle() { return ClientState(Case::idle); }

    Case kind() const { return kind_; }
    // connecting and connected only.
    PathKind path() const { return path_; }
    // The code of awaitingApproval, the text of failed and closed.
    const std::string& text() const { return text_; }

    bool operator==(const ClientState& other) const;

private:
    ClientState(Case kind, PathKind path = PathKind::lan, std::string text = {})
        : kind_(kind), path_(path), text_(std::move(text)) {}
    Case kind_;
    PathKind path_;
    std::string text_;
};

// "connecting(lan)", "awaitingApproval(123456)", "failed(Connection lost)", …
std::string describe(const ClientState& state);
std::ostream& operator<<(std::ostream& out, const ClientState& state);

}  // namespace vel
