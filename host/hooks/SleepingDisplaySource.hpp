#pragma once

#include "host/media/MediaSource.hpp"

#include <cstdint>
#include <memory>

namespace vel {

// A media source whose display sleeps through its first `asleepStarts`
// starts: each of them fails at once with "no display" and never reaches the
// source inside, as a real capture fails while the display is dark. Every
// later call goes to the source inside. The count runs over the wrapper's
// life, on whichever queue drives it (the engine drives one at a time).
class SleepingDisplaySource : public MediaSource {
public:
    SleepingDisplaySource(std::shared_ptr<MediaSource> inner, std::int64_t asleepStarts);

    void setOnVideo(VideoHandler handler) override;
    void setOnAudio(AudioHandler handler) override;
    void setOnStopped(StoppedHandler handler) override;
    std::optional<std::uint32_t> displayID() const override;
    void setDisplayID(std::optional<std::uint32_t> displayID) override;
    Rect displayBounds() const override;
    void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) override;
    void reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) override;
    void stop(std::function<void()> done) override;
    void displaysChanged() override;
    std::shared_ptr<const PixelBuffer> lastFrame() const override;
    bool showsLockScreen() const override;
    void setShowsLockScreen(bool shows) override;
    void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) override;
    void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override;

private:
    std::shared_ptr<MediaSource> inner_;
    std::int64_t asleepLeft_;
};

}  // namespace vel
