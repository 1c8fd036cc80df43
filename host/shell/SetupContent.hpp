#pragma once

#include "host/engine/files/DownloadsAccess.hpp"

#include <string>

namespace vel {

// What the setup window shows: the two grants of this session and the
// Downloads answer. A value, so any state can be drawn.
struct SetupContent {
    bool screenRecording = false;
    bool accessibility = false;
    DownloadsAccess::State downloads = DownloadsAccess::State::notAsked;

    // A refused Downloads folder counts as answered.
    bool allSet() const;
    int missing() const;
    std::string title() const;
    std::string subtitle() const;
    // The hint under the rows while the session itself falls short.
    bool showsSessionHint() const { return !screenRecording || !accessibility; }
};

}  // namespace vel
