/*
 * Decides which player's answer is shown and turns it into the widget's form. These are plain
 * functions over answers already fetched, with no bus calls and no state.
 */
#include "platform/status/MprisChoice.hpp"

namespace vel {

bool showsTrack(const MprisAnswer& answer) {
    return !answer.title.empty() && (answer.playbackStatus == "Playing" || answer.playbackStatus == "Paused");
}

bool isPlaying(const MprisAnswer& answer) { return answer.playbackStatus == "Playing"; }

std::optional<std::size_t> choosePlayer(const std::vector<MprisAnswer>& answers) {
    std::optional<std::size_t> paused;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!showsTrack(answers[i])) continue;
        if (isPlaying(answers[i])) return i;
        // Keeps the first paused player but goes on looking: Paused, Stopped, Playing gives index
        // 2, and Paused, Paused gives 0.
        if (!paused) paused = i;
    }
    return paused;
}

MacStatus::NowPlaying nowPlayingOf(const MprisAnswer& answer) {
    MacStatus::NowPlaying playing;
    // Prefers the desktop entry, then the bus name without its prefix:
    // "org.mpris.MediaPlayer2.abc" becomes "abc".
    playing.appID = !answer.desktopEntry.empty() ? answer.desktopEntry
                    : answer.busName.rfind(mprisPrefix, 0) == 0 ? answer.busName.substr(std::string(mprisPrefix).size())
                                                                  : answer.busName;
    playing.appName = answer.identity;
    playing.title = answer.title;
    std::string artists;
    for (const auto& artist : answer.artists) {
        if (artist.empty()) continue;
        if (!artists.empty()) artists += ", ";
        artists += artist;
    }
    if (!artists.empty()) playing.artist = artists;
    if (!answer.album.empty()) playing.album = answer.album;
    playing.playing = isPlaying(answer);
    return playing;
}

}  // namespace vel
