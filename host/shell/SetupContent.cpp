/*
 * Turns the two session grants and the Downloads answer into the setup window's wording, so that
 * title and subtitle agree for any one state.
 */
#include "host/shell/SetupContent.hpp"

namespace vel {

bool SetupContent::allSet() const {
    return screenRecording && accessibility && downloads != DownloadsAccess::State::notAsked;
}

// Ranges from 0 to 3 and is 0 exactly when `allSet()` holds, so both must test the same
// conditions. With nothing granted or asked, the title reads "3 permissions and you're ready".
int SetupContent::missing() const {
    return int(!screenRecording) + int(!accessibility) + int(downloads == DownloadsAccess::State::notAsked);
}

std::string SetupContent::title() const {
    if (allSet()) return "You're all set";
    if (missing() == 1) return "One more and you're ready";
    return std::to_string(missing()) + " permissions and you're ready";
}

std::string SetupContent::subtitle() const {
    if (allSet()) return "Open Velmora on your iPhone, on the same Wi-Fi as this computer, and tap this computer to pair.";
    return "Velmora Host needs an Xorg session to see and control this computer, and a Downloads folder it can "
           "write to.";
}

}  // namespace vel
