// Starting, reconfiguring, retrying and stopping the media source of the
// streaming session. Source operations run one at a time through the media
// chain; their results come back to the engine queue with the generation
// they were started under, and a result of an older one is ignored.

#include "host/engine/HostEngine.hpp"

#include "kit/media/VelClock.hpp"

namespace vel {

namespace {

constexpr double restartSettleDelay = 0.5;  // a display just added or removed is listed by then
constexpr double retryDelay = 1.0;
constexpr int lastAttempt = 20;
constexpr double wakeIntervalForRetry = 1;

}  // namespace

// What one full start of the source was asked with.
struct HostEngine::CaptureStart {
    bool wasRunning = false;
    bool restart = false;
    Size size;
    std::int64_t fps = 60;
    bool showsCursor = true;
    bool audio = false;
    std::int64_t generation = 0;
    ClientInfo info;
    int attempt = 0;
};

MediaChoices HostEngine::mediaChoices() {
    MediaChoices choices;
    choices.testPattern = config_.testPattern;
    if (!config_.testPattern) choices.displays = listDisplays();
    choices.currentDisplay = media_->displayID();
    return choices;
}

std::optional<std::uint32_t> HostEngine::displayToShare(const ClientInfo& info) {
    return mediaChoices().displayToShare(info);
}

std::int64_t HostEngine::frameRate(const ClientInfo& info) { return mediaChoices().frameRate(info); }

Size HostEngine::streamSize(const ClientInfo& info) { return mediaChoices().streamSize(info); }

std::int64_t HostEngine::bitrate(const ClientInfo& info, double width, double height) const {
    return MediaChoices::bitrate(info, width, height, targetFPS_);
}

std::optional<std::uint32_t> HostEngine::mediaDisplayID() { return media_->displayID(); }

void HostEngine::installMediaCallbacks() {
    // The source calls these on its own queues; nothing of the engine is
    // touched (or kept alive) until the hop has landed on the engine queue.
    std::weak_ptr<HostEngine> weak = weak_from_this();
    auto queue = queue_;
    media_->setOnVideo([weak, queue](std::shared_ptr<const PixelBuffer> picture, std::int64_t time) {
        queue->async([weak, picture = std::move(picture), time] {
            if (auto engine = weak.lock()) engine->encodeFrame(picture, time, false);
        });
    });
    media_->setOnAudio([weak, queue](PcmBuffer sound) {
        queue->async([weak, sound = std::move(sound)] {
            if (auto engine = weak.lock()) engine->sendAudio(sound);
        });
    });
    // Capture that ended by itself (the display went away) is started again
    // by the next startMedia.
    media_->setOnStopped([weak, queue](std::optional<CaptureError> error) {
        queue->async([weak, error = std::move(error)] {
            auto engine = weak.lock();
            if (!engine) return;
            engine->mediaRunning_ = false;
            if (!error) return;
            const auto text = "Screen capture stopped: " + error->description();
            engine->log(text);
            engine->onMain([text](HostEngine& e) { e.lastError.set(text); });
        });
    });
}

void HostEngine::startMedia(const ClientInfo& info, bool restart, int attempt) {
    const auto generation = ++mediaGeneration_;
    installMediaCallbacks();
    const auto size = streamSize(info);
    const bool audio = engineSettings_.shareAudio && info.audio;
    targetFPS_ = frameRate(info);
    // The picture shows the pointer unless the phone draws its own.
    const bool showsCursor = info.localPointer != true;
    const auto display = displayToShare(info);

    if (mediaRunning_ && !restart && display == media_->displayID()) {
        reconfigureInOrder(targetFPS_, showsCursor, size);
        if (encoder_) encoder_->requestKeyframe();
        if (auto last = media_->lastFrame()) {
            encodeFrame(std::move(last), static_cast<std::int64_t>(VelClock::nowMicros()), true);
        }
        return;
    }

    CaptureStart request{mediaRunning_, restart, size, targetFPS_, showsCursor, audio, generation, info, attempt};
    mediaRunning_ = true;
    captureGeneration_ = generation;
    media_->setDisplayID(display);
    runInOrder([weak = weak_from_this(), request, media = media_, queue = queue_](OperationChain::Done done) {
        captureStart(weak, request, media, queue, std::move(done));
    });
}

void HostEngine::captureStart(std::weak_ptr<HostEngine> weak, const CaptureStart& request,
                              std::shared_ptr<MediaSource> media, std::shared_ptr<Queue> queue,
                              OperationChain::Done done) {
    auto begin = [weak, request, done] {
        if (auto engine = weak.lock()) {
            engine->beginCapture(request, done);
        } else {
            done();
        }
    };
    auto afterStop = [queue, request, begin] {
        if (request.restart) {
            queue->after(seconds(restartSettleDelay), begin);
        } else {
            queue->async(begin);
        }
    };
    if (request.wasRunning) {
        media->stop(afterStop);
    } else {
        afterStop();
    }
}

void HostEngine::beginCapture(const CaptureStart& request, OperationChain::Done done) {
    if (!fakeAsleepLeft_) fakeAsleepLeft_ = config_.fakeAsleep;
    if (*fakeAsleepLeft_ > 0) {
        --*fakeAsleepLeft_;
        captureResult(request, CaptureError::noDisplay());
        done();
        return;
    }
    std::weak_ptr<HostEngine> weak = weak_from_this();
    auto queue = queue_;
    media_->start(request.fps, request.showsCursor, request.audio, request.size,
                  [weak, queue, request, done](std::optional<CaptureError> failure) {
                      queue->async([weak, request, done, failure = std::move(failure)] {
                          if (auto engine = weak.lock()) engine->captureResult(request, failure);
                          done();
                      });
                  });
}

// A result still counts while the source runs on the start it reports
// about: a reconfiguration queued behind that start relies on it, so its
// failure must still be retried (and its success end the waking notice).
// A newer full start or a stop makes it old news.
bool HostEngine::isCurrentCapture(std::int64_t generation) const {
    return mediaRunning_ && generation == captureGeneration_;
}

void HostEngine::captureResult(const CaptureStart& request, const std::optional<CaptureError>& failure) {
    if (!failure) {
        captureStarted(request.generation);
        return;
    }
    if (!isCurrentCapture(request.generation)) return;
    mediaRunning_ = false;
    captureFailed(*failure, request.info, request.attempt);
}

void HostEngine::captureStarted(std::int64_t generation) {
    onMain([](HostEngine& e) { e.lastError.set(std::nullopt); });
    if (wakingUp_ && isCurrentCapture(generation)) {
        log("the display is on: the picture started");
        wakingUp_ = false;
        sendMacNotice();
    }
}

void HostEngine::captureFailed(const CaptureError& error, const ClientInfo& info, int attempt) {
    if (!streaming_) return;
    const auto description = error.description();
    const bool granted = services_.screenRecordingGranted && services_.screenRecordingGranted();
    if (!config_.testPattern && !granted) {
        giveUpCapture("Can't capture the screen: " + description + ". Velmora Host needs an Xorg session.");
        return;
    }
    if (attempt >= lastAttempt) {
        giveUpCapture("Can't capture the screen: " + description + ".");
        return;
    }
    if (!wakingUp_) {
        log("no display to share yet (" + description + "): waking the Mac");
        wakingUp_ = true;
        sendMacNotice();
    }
    // A sleeping display lists nothing to capture until it lights up.
    declareUserActivity(wakeIntervalForRetry);
    std::weak_ptr<HostEngine> weak = weak_from_this();
    std::weak_ptr<HostSession> session = streaming_;
    queue_->after(seconds(retryDelay), [weak, session, info, attempt] {
        if (auto engine = weak.lock()) engine->retryCapture(session, info, attempt);
    });
}

void HostEngine::retryCapture(const std::weak_ptr<HostSession>& session, const ClientInfo& info, int attempt) {
    const auto current = session.lock();
    if (!current || current != streaming_ || mediaRunning_) return;
    startMedia(current->info.value_or(info), false, attempt + 1);
}

void HostEngine::giveUpCapture(const std::string& text) {
    if (wakingUp_) {
        wakingUp_ = false;
        sendMacNotice();
    }
    log(text);
    onMain([text](HostEngine& e) { e.lastError.set(text); });
    sendHostInfo(*streaming_);
}

void HostEngine::reconfigureMedia(const ClientInfo& info) {
    const auto size = streamSize(info);
    targetFPS_ = frameRate(info);
    reconfigureInOrder(targetFPS_, info.localPointer != true, size);
}

void HostEngine::reconfigureInOrder(std::int64_t fps, bool showsCursor, Size size) {
    // The start this waited for may have failed meanwhile: a stopped
    // source is left stopped.
    runInOrder([weak = weak_from_this(), fps, showsCursor, size](OperationChain::Done done) {
        auto engine = weak.lock();
        if (!engine || !engine->mediaRunning_) {
            done();
            return;
        }
        engine->media_->reconfigure(fps, showsCursor, size, std::move(done));
    });
}

void HostEngine::stopMediaSource(OperationChain::Done done) { media_->stop(std::move(done)); }

void HostEngine::hideLockScreenOnPhone() { media_->setShowsLockScreen(false); }

void HostEngine::placePointerOnSharedDisplay(const ClientInfo& info) {
    placePointerOnDisplay(displayToShare(info), std::nullopt);
}

void HostEngine::placePointerOnDisplay(std::optional<std::uint32_t> display, std::optional<std::uint32_t> previous) {
    if (config_.testPattern || display == DisplayDescriptor::allDisplays) return;
    const auto displays = listDisplays();
    const auto bounds = [&](std::optional<std::uint32_t> id) -> std::optional<Rect> {
        for (const auto& d : displays) {
            if (id ? d.descriptor.id == *id : d.descriptor.isMain) return d.bounds;
        }
        return std::nullopt;
    };
    const auto target = bounds(display);
    if (!target) return;
    const auto before =
        previous && *previous != DisplayDescriptor::allDisplays ? bounds(previous) : std::optional<Rect>();
    injector_->placePointer(*target, before);
}

}  // namespace vel
