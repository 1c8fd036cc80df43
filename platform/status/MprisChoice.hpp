#pragma once

#include "kit/mac/MacStatus.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// What one MPRIS player said about itself and its track.
struct MprisAnswer {
    std::string busName;  // org.mpris.MediaPlayer2.<suffix>
    std::string playbackStatus;
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    std::string artUrl;
    std::string identity;
    std::string desktopEntry;
};

constexpr const char* mprisPrefix = "org.mpris.MediaPlayer2.";

// Whether the answer names a track worth showing, and whether it plays.
bool showsTrack(const MprisAnswer& answer);
bool isPlaying(const MprisAnswer& answer);

// The player the widgets show, from answers in bus-name order: the first
// that plays, else the first paused one; stopped players and empty titles
// never count.
std::optional<std::size_t> choosePlayer(const std::vector<MprisAnswer>& answers);

// The widget's view of the chosen player, without artwork.
MacStatus::NowPlaying nowPlayingOf(const MprisAnswer& answer);

}  // namespace vel
