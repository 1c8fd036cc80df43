#pragma once

#include "kit/client/ClientState.hpp"

#include <optional>
#include <string>

namespace vel::tool {

// What velclient tells its user, in their terms: how far a run got and how
// it ended. Pure functions of what the run saw, so every text has a test.
struct Texts {
    // How far the run got before the state in question.
    struct Progress {
        bool pairing = false;    // `pair`, else `connect`
        bool reached = false;    // a session's transport answered (a pairing's is never told)
        bool awaiting = false;   // the pairing code was shown, so the host answered
        bool connected = false;  // a session was up
        // Why the phone's store refused the pairing the host gave; none
        // while nothing was refused.
        std::optional<std::string> notKept;
    };

    // A line for a state along the way; none for an ending (see `ending`).
    static std::optional<std::string> progressLine(const ClientState& state);

    struct Ending {
        std::string line;
        int status = 0;
    };
    // The last word on a run that reached `state` (failed, closed or idle);
    // `store` names the phone's store for the way to pair again. None for a
    // state that ends nothing.
    static std::optional<Ending> ending(const ClientState& state, const Progress& progress, const std::string& store);

    // What --audio says when the host has sent no sound for a while.
    static std::string noSound(int seconds);
};

}  // namespace vel::tool
