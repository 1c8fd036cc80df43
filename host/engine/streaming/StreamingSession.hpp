#pragma once

#include "host/engine/EngineTypes.hpp"
#include "host/engine/HostConfig.hpp"
#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/SharedDisplayChoice.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/streaming/EncoderWarmUp.hpp"
#include "host/engine/streaming/MediaChoices.hpp"
#include "host/engine/streaming/OperationChain.hpp"
#include "host/engine/streaming/PointerTimer.hpp"
#include "host/engine/streaming/SoundStream.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "host/engine/streaming/VideoStream.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/Queue.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The media of the one streaming session: it starts, reconfigures, retries
// and stops the media source for the streaming phone, and owns the video
// path, the sound and the pointer timer that carry the source's output to
// it, plus the display's wake hold while a phone streams. What others
// follow it announces: the encoder changed, the host's description changed
// (it gave up), the displays should light up, the notices may have changed.
//
// Lives on the engine queue, made once with the engine (the source and its
// operation chain outlive single sessions). Source operations run one at a
// time through the chain; their results come back with the generation
// they were started under, and a result of an older one is ignored. The
// source's callbacks and timers hold this object weakly.
class StreamingSession : public std::enable_shared_from_this<StreamingSession>, public SharedDisplayChoice {
public:
    struct Services {
        std::shared_ptr<MediaSource> media;
        VideoStream::EncoderFactory makeVideoEncoder;
        PointerTimer::Location pointerLocation;
        std::function<bool()> screenRecordingGranted;
        std::unique_ptr<PowerAssertion> displayHold;
    };
    static std::shared_ptr<StreamingSession> make(std::shared_ptr<Queue> queue, const HostConfig& config,
                                                  Services services, DisplayList& displays, EngineLink& link);

    // Any thread, once: warms the encoder up off the engine queue, then
    // encodes the latest picture for a phone that waited for it.
    void startWarmUp(double delaySeconds, std::function<void()> warmUp);
    bool warmUpFinished() const { return warmUpSeen_; }

    // The session's life: `target` streams from now on (the display stays
    // awake); stop() ends the video, the sound, the pointer and the source.
    void start(std::shared_ptr<PhoneLink> target);
    void stop();
    // The host is quitting: stops as stop() does, and nothing starts the
    // source again.
    void close();
    // Starts (or, running on the same display, reconfigures) the source for
    // `info`; a failed start is retried once a second, waking the display.
    void startMedia(const ClientInfo& info, bool restart, int attempt);
    void reconfigureMedia(const ClientInfo& info);
    // The displays changed under a running capture: it follows them in
    // place, or starts again when the display to share is another one now
    // (a chosen display went, all displays became one, or one became
    // several); the phone gets a key frame of the new picture.
    void followDisplays(const ClientInfo& info);
    // The display server came back: the picture starts again there (or, when
    // it already did, goes on) from a key frame.
    void resume(const ClientInfo& info);
    void startPointer() { pointer_->start(target_); }
    // The phone asked for a key frame: it gets one now, even when the
    // screen stands still.
    void requestKeyframe();
    void setBitrate(const ClientInfo& info) { video_->setBitrate(info); }
    bool isRunning() const { return running_; }
    void hideLockScreen() { media_->setShowsLockScreen(false); }
    void setShowsLockScreen(bool shows) { media_->setShowsLockScreen(shows); }
    // No display could be captured yet and this computer is being woken.
    bool wakingUp() const { return wakingUp_; }

    // Asynchronous operations on the source, one at a time, in order.
    void runInOrder(OperationChain::Operation operation) { chain_->run(std::move(operation)); }

    MediaChoices mediaChoices() const;
    std::optional<std::uint32_t> displayToShare(const ClientInfo& info) const override;
    std::optional<std::uint32_t> displayID() const { return media_->displayID(); }
    std::int64_t frameRate(const ClientInfo& info) const { return mediaChoices().frameRate(info); }
    Size streamSize(const ClientInfo& info) const { return mediaChoices().streamSize(info); }
    std::int64_t bitrate(const ClientInfo& info, double width, double height) const {
        return video_->bitrate(info, width, height);
    }
    // What the phone is told: the running encoder's size and frame rate.
    Size encoderSize() const { return video_->size(); }
    std::int64_t fps() const { return video_->fps(); }

    void encodeFrame(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros, bool forceKeyframe) {
        video_->encode(std::move(picture), timeMicros, forceKeyframe);
    }

private:
    struct CaptureStart;

    StreamingSession(std::shared_ptr<Queue> queue, const HostConfig& config, Services services, DisplayList& displays,
                     EngineLink& link);
    void installMediaCallbacks();
    void stoppedByItself(const std::optional<CaptureError>& error);
    void reconfigureInOrder(std::int64_t fps, bool showsCursor, Size size);
    static void captureStart(std::weak_ptr<StreamingSession> weak, const CaptureStart& request,
                             std::shared_ptr<MediaSource> media, std::shared_ptr<Queue> queue,
                             OperationChain::Done done);
    void beginCapture(const CaptureStart& request, OperationChain::Done done);
    bool isCurrentCapture(std::int64_t generation) const;
    void captureResult(const CaptureStart& request, const std::optional<CaptureError>& failure);
    void captureStarted(std::int64_t generation);
    void captureFailed(const CaptureError& error, const ClientInfo& info, int attempt);
    void retryCapture(const std::weak_ptr<PhoneLink>& target, const ClientInfo& info, int attempt);
    void giveUpCapture(const std::string& text);
    void onWarmUpFinished();
    void encodeLastFrame();

    std::shared_ptr<Queue> queue_;
    bool testPattern_;
    Services services_;
    DisplayList& displays_;
    std::shared_ptr<EngineLink> link_;
    std::shared_ptr<MediaSource> media_;
    std::shared_ptr<OperationChain> chain_;
    std::shared_ptr<EncoderWarmUp> warmUp_ = std::make_shared<EncoderWarmUp>();
    std::shared_ptr<VideoStream> video_;
    SoundStream sound_;
    std::shared_ptr<PointerTimer> pointer_;

    std::shared_ptr<PhoneLink> target_;
    bool wakingUp_ = false;
    bool running_ = false;
    std::int64_t generation_ = 0;
    std::int64_t captureGeneration_ = 0;  // the generation of the full start the source runs on
    bool warmUpSeen_ = false;
    bool closed_ = false;
};

}  // namespace vel
