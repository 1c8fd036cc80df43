/*
 * Compares client states and turns them into text, reading just the payload that the state's case
 * uses: the path for the connecting and connected cases, the text for the others except idle,
 * which has none.
 */
#include "kit/client/ClientState.hpp"

#include <ostream>

namespace vel {

bool ClientState::operator==(const ClientState& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Case::connecting:
        case Case::connected: return path_ == other.path_;
        case Case::awaitingApproval:
        case Case::failed:
        case Case::closed: return text_ == other.text_;
        case Case::idle: return true;
    }
    // Reached only if kind_ holds none of the named values; leaving out a default lets compilers
    // warn when a new case is not handled above.
    return false;
}

std::string describe(const ClientState& state) {
    switch (state.kind()) {
        case ClientState::Case::connecting: return "connecting(" + std::string(rawValue(state.path())) + ")";
        case ClientState::Case::awaitingApproval: return "awaitingApproval(" + state.text() + ")";
        case ClientState::Case::connected: return "connected(" + std::string(rawValue(state.path())) + ")";
        case ClientState::Case::failed: return "failed(" + state.text() + ")";
        case ClientState::Case::closed: return "closed(" + state.text() + ")";
        case ClientState::Case::idle: return "idle";
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, const ClientState& state) { return out << describe(state); }

}  // namespace vel
