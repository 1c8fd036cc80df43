#pragma once

#include "host/engine/EngineTypes.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

// What the parts of a streaming session read of each other and of the
// engine: each field has one owner that fills it, and a part that wants to
// know reads the field, never its owner. A value: taken as it stands now.
struct SessionFacts {
    // The engine's: whether a phone streams, its latest request, and the
    // settings as the engine queue holds them.
    bool streaming = false;
    std::optional<ClientInfo> request;
    EngineSettings settings;
    // The lock's: the session's screen is locked, and the phone was told so.
    bool locked = false;
    bool lockShownToPhone = false;
    // The picture's: the source runs, on this display, and no display could
    // be captured yet while this computer is being woken.
    bool pictureRunning = false;
    std::optional<std::uint32_t> shownDisplay;
    bool wakingUp = false;
    // The displays': they were reshaped for the phone that just started.
    bool reshapedForPhone = false;
    // The machine state's: the main display sleeps, so input wakes it first.
    bool mainDisplayAsleep = false;
    // The front application's reports': the application of the active window.
    std::optional<FrontAppInfo> frontApp;
    // The engine's: the listener's port, 0 until phones can connect.
    std::uint16_t listenerPort = 0;

    // A phone streams and has said what it wants.
    bool streamingWithRequest() const { return streaming && request.has_value(); }
};

// Where the facts are read: each owner adds the one function that fills
// its fields, once, and every reader gets them as they stand. Engine queue
// only, like every owner.
class FactsBoard {
public:
    using Source = std::function<void(SessionFacts&)>;

    void add(Source source) { sources_.push_back(std::move(source)); }
    // The owners are being let go: the facts read as nothing from now on.
    void clear() { sources_.clear(); }
    SessionFacts now() const {
        SessionFacts facts;
        for (const auto& source : sources_) source(facts);
        return facts;
    }

private:
    std::vector<Source> sources_;
};

}  // namespace vel
