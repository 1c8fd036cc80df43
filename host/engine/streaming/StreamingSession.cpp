/*
 * Runs the media source for one phone at a time and joins its output to the encoder, the sound and
 * the pointer. start() sets the phone, startMedia() then starts or reconfigures the source, and
 * stop() ends both. Work on the source waits its turn in the operation chain, while running_ and
 * captureGeneration_ change at once and decide which late failures still matter. A capture that
 * fails or ends by itself goes to captureFailed(), which sets a timer for another try or gives up.
 */
#include "host/engine/streaming/StreamingSession.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/media/VelClock.hpp"

namespace vel {

namespace {

constexpr double restartSettleDelay = 0.5;  // a display just added or removed is listed by then
constexpr double retryDelay = 1.0;
// Attempts count from 0, so a start that keeps failing is made 21 times, with a retryDelay between
// them, before it is given up.
constexpr int lastAttempt = 20;
constexpr double wakeIntervalForRetry = 1;

std::int64_t nowMicros() { return static_cast<std::int64_t>(VelClock::nowMicros()); }

// A failure is logged and shown to the user until a start succeeds.
void reportFailure(EngineLink& link, const std::string& text) {
    link.log(text);
    link.publish([text](EngineState& shown) { shown.lastError = text; });
}

}  // namespace

// What one full start of the source was asked with.
struct StreamingSession::CaptureStart {
    // Taken from running_ before the new start sets it; tells captureStart() to stop the source
    // first.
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

std::shared_ptr<StreamingSession> StreamingSession::make(std::shared_ptr<Queue> queue, const HostConfig& config,
                                                         Services services, DisplayList& displays,
                                                         EngineLink& link) {
    return std::shared_ptr<StreamingSession>(
        new StreamingSession(std::move(queue), config, std::move(services), displays, link));
}

// Members are built in the order the header declares them: queue_, services_ and media_ must stay
// ahead of what is built from them, and warmUp_, which has its initializer in the header, ahead of
// video_. The hooks hold the link and the source, not this object, because weak_from_this() gives
// nothing yet in a constructor.
StreamingSession::StreamingSession(std::shared_ptr<Queue> queue, const HostConfig& config, Services services,
                                   DisplayList& displays, EngineLink& link)
    : queue_(std::move(queue)),
      testPattern_(config.testPattern),
      services_(std::move(services)),
      displays_(displays),
      link_(link.keep()),
      media_(services_.media),
      chain_(std::make_shared<OperationChain>(queue_)),
      video_(VideoStream::make(queue_, services_.makeVideoEncoder, warmUp_,
                               {[link = link.keep()] { link->events().announce<events::EncoderChanged>(); },
                                [link = link.keep()](const std::string& text) { reportFailure(*link, text); }})),
      sound_(queue_),
      pointer_(PointerTimer::make(queue_, services_.pointerLocation, [media = media_] { return media->displayBounds(); })) {}

// The end of the warm-up is handed over to the engine queue, and the session is looked up only
// there; if it is gone by then, nothing happens.
void StreamingSession::startWarmUp(double delaySeconds, std::function<void()> warmUp) {
    std::weak_ptr<StreamingSession> weak = weak_from_this();
    warmUp_->start(delaySeconds, std::move(warmUp), [weak, queue = queue_] {
        queue->async([weak] {
            if (auto session = weak.lock()) session->onWarmUpFinished();
        });
    });
}

// VideoStream makes no encoder before the warm-up is done, so pictures that came earlier were
// lost. A still screen may bring no other, so the last one is encoded now, unless a newer picture
// has already led to an encoder.
void StreamingSession::onWarmUpFinished() {
    VEL_ON_QUEUE(*queue_);
    warmUpSeen_ = true;
    if (!target_ || video_->hasEncoder()) return;
    encodeLastFrame();
}

void StreamingSession::encodeLastFrame() {
    // Stamped with the present time, not the time of capture, and forced to a key frame so that
    // the phone can decode it without earlier ones.
    if (auto last = media_->lastFrame()) video_->encode(std::move(last), nowMicros(), true);
}

// Only points the outputs at the phone. The caller goes on with startMedia() for the source and
// startPointer() for the pointer, which uses the target_ set here.
void StreamingSession::start(std::shared_ptr<PhoneLink> target) {
    VEL_ON_QUEUE(*queue_);
    if (closed_) return;
    target_ = std::move(target);
    wakingUp_ = false;
    video_->start(target_);
    sound_.start(target_);
    services_.displayHold->set(true);
}

void StreamingSession::stop() {
    VEL_ON_QUEUE(*queue_);
    target_.reset();
    wakingUp_ = false;
    pointer_->stop();
    hideLockScreen();
    services_.displayHold->set(false);
    video_->stop();
    sound_.stop();
    ++generation_;
    if (!running_) return;
    // Cleared now, although the source stops later in the chain: a late failure is then ignored
    // and a reconfiguration still queued is skipped. A waiting retry ends because target_ is gone.
    running_ = false;
    std::weak_ptr<StreamingSession> weak = weak_from_this();
    runInOrder([weak](OperationChain::Done done) {
        auto session = weak.lock();
        if (!session) {
            // Each path must reach done(), or the operations queued behind this one would wait
            // forever.
            done();
            return;
        }
        session->media_->stop(std::move(done));
    });
}

void StreamingSession::close() {
    VEL_ON_QUEUE(*queue_);
    stop();
    closed_ = true;
}

// Put together anew on each call from the current display list, so two calls can answer
// differently once displays change. With the test pattern the list stays empty.
MediaChoices StreamingSession::mediaChoices() const {
    MediaChoices choices;
    choices.testPattern = testPattern_;
    if (!testPattern_) choices.displays = displays_.list();
    choices.currentDisplay = media_->displayID();
    return choices;
}

std::optional<std::uint32_t> StreamingSession::displayToShare(const ClientInfo& info) const {
    return mediaChoices().displayToShare(info);
}

void StreamingSession::installMediaCallbacks() {
    // The source calls these on its own queues; nothing here is touched (or
    // kept alive) until the hop has landed on the engine queue. A picture
    // that fits the running encoder goes into it at once: the engine queue
    // then sees only the encoded frame.
    std::weak_ptr<StreamingSession> weak = weak_from_this();
    auto queue = queue_;
    media_->setOnVideo([weak, queue, inlet = video_->inlet()](std::shared_ptr<const PixelBuffer> picture,
                                                              std::int64_t time) {
        // A refused picture comes with a ticket; encodeRefused() uses it to drop the picture if it
        // has become stale before the hop lands.
        const auto ticket = inlet->offer(picture, time);
        if (!ticket) return;
        queue->async([weak, picture = std::move(picture), time, ticket = *ticket] {
            if (auto session = weak.lock()) session->video_->encodeRefused(picture, time, ticket);
        });
    });
    media_->setOnAudio([weak, queue](PcmBuffer sound) {
        queue->async([weak, sound = std::move(sound)] {
            // The setting is read for each block, so turning sound off takes effect without
            // restarting the source.
            if (auto session = weak.lock()) session->sound_.send(sound, session->link_->facts().settings.shareAudio);
        });
    });
    media_->setOnStopped([weak, queue](std::optional<CaptureError> error) {
        queue->async([weak, error = std::move(error)] {
            if (auto session = weak.lock()) session->stoppedByItself(error);
        });
    });
}

void StreamingSession::stoppedByItself(const std::optional<CaptureError>& error) {
    VEL_ON_QUEUE(*queue_);
    // After stop(), or once a failure has been dealt with, the end of the capture is no news.
    if (!running_) return;
    running_ = false;
    const auto why = error.value_or(CaptureError(CaptureError::Code::capture, "the capture ended"));
    // A streaming phone is never left with a frozen picture: the capture is
    // tried again as after a failed start, and the phone hears why while it
    // waits or once it is given up.
    if (target_ && target_->request()) {
        // Attempt 0 grants the full row of 20 retries, however many the earlier start had used.
        captureFailed(why, *target_->request(), 0);
        return;
    }
    reportFailure(*link_, "Screen capture stopped: " + why.description());
}

void StreamingSession::startMedia(const ClientInfo& info, bool restart, int attempt) {
    VEL_ON_QUEUE(*queue_);
    if (closed_) return;
    const auto generation = ++generation_;
    installMediaCallbacks();
    const auto size = streamSize(info);
    const bool audio = link_->facts().settings.shareAudio && info.audio;
    video_->setTargetFPS(frameRate(info));
    const auto fps = video_->targetFPS();
    // The picture shows the pointer unless the phone draws its own.
    const bool showsCursor = info.localPointer != true;
    const auto display = displayToShare(info);

    // running_ is true from the moment a full start is queued, so this path may be taken before
    // the source has really started; the reconfiguration then waits behind that start in the
    // chain.
    if (running_ && !restart && display == media_->displayID()) {
        reconfigureInOrder(fps, showsCursor, size);
        video_->requestKeyframe();
        // A still screen may bring no new picture, so the last one carries the key frame.
        if (auto last = media_->lastFrame()) video_->encode(std::move(last), nowMicros(), true);
        return;
    }

    CaptureStart request{running_, restart, size, fps, showsCursor, audio, generation, info, attempt};
    running_ = true;
    // Only a full start moves this. If start 5 is under way and a reconfiguration raises
    // generation_ to 6, this stays 5, and a failure of start 5 is still retried.
    captureGeneration_ = generation;
    // Set at once, ahead of the queued start, so that the next request is compared with the
    // display now wanted.
    media_->setDisplayID(display);
    runInOrder([weak = weak_from_this(), request, media = media_, queue = queue_](OperationChain::Done done) {
        captureStart(weak, request, media, queue, std::move(done));
    });
}

// Static, and given the source and the queue, so that a running source is stopped even when the
// session is gone by the time its turn comes. The request is copied into the steps because they
// outlive this call.
void StreamingSession::captureStart(std::weak_ptr<StreamingSession> weak, const CaptureStart& request,
                                    std::shared_ptr<MediaSource> media, std::shared_ptr<Queue> queue,
                                    OperationChain::Done done) {
    auto begin = [weak, request, done] {
        if (auto session = weak.lock()) {
            session->beginCapture(request, done);
        } else {
            done();
        }
    };
    // Both branches go through the queue because beginCapture() belongs there. The settling delay
    // is spent inside the operation: done() has not been called, so nothing queued behind can slip
    // in.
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

// Does not ask whether the start is still wanted: a stop() made meanwhile has queued its own stop
// behind this operation.
void StreamingSession::beginCapture(const CaptureStart& request, OperationChain::Done done) {
    VEL_ON_QUEUE(*queue_);
    std::weak_ptr<StreamingSession> weak = weak_from_this();
    auto queue = queue_;
    media_->start(request.fps, request.showsCursor, request.audio, request.size,
                  [weak, queue, request, done](std::optional<CaptureError> failure) {
                      queue->async([weak, request, done, failure = std::move(failure)] {
                          // The result is taken in before done(), so a reconfiguration next in the
                          // chain already finds running_ cleared by a failed start.
                          if (auto session = weak.lock()) session->captureResult(request, failure);
                          done();
                      });
                  });
}

// A result still counts while the source runs on the start it reports
// about: a reconfiguration queued behind that start relies on it, so its
// failure must still be retried (and its success end the waking notice).
// A newer full start or a stop makes it old news.
bool StreamingSession::isCurrentCapture(std::int64_t generation) const {
    return running_ && generation == captureGeneration_;
}

void StreamingSession::captureResult(const CaptureStart& request, const std::optional<CaptureError>& failure) {
    if (!failure) {
        captureStarted(request.generation);
        return;
    }
    if (!isCurrentCapture(request.generation)) return;
    // Must come before captureFailed(): the retry it sets up does nothing while running_ is true.
    running_ = false;
    captureFailed(*failure, request.info, request.attempt);
}

void StreamingSession::captureStarted(std::int64_t generation) {
    // A start that succeeds clears what an earlier failure said.
    link_->publish([](EngineState& shown) { shown.lastError.reset(); });
    if (wakingUp_ && isCurrentCapture(generation)) {
        Log::engine("the display is on: the picture started");
        wakingUp_ = false;
        link_->events().announce<events::NoticeDue>();
    }
}

// Without permission to record the screen, waiting would not help, so the first failure is final.
// Otherwise each failure sets one timer, and attempt 20 gives up.
void StreamingSession::captureFailed(const CaptureError& error, const ClientInfo& info, int attempt) {
    if (!target_) return;
    const auto description = error.description();
    if (!testPattern_ && !services_.screenRecordingGranted()) {
        giveUpCapture("Can't capture the screen: " + description + ". Velmora Host needs an Xorg session.");
        return;
    }
    if (attempt >= lastAttempt) {
        giveUpCapture("Can't capture the screen: " + description + ".");
        return;
    }
    // True through the whole row of retries, so the log line and the notice come once, while the
    // request to light the display goes out after each failure.
    if (!wakingUp_) {
        Log::engine("no display to share yet (" + description + "): waking the computer");
        wakingUp_ = true;
        link_->events().announce<events::NoticeDue>();
    }
    // A sleeping display lists nothing to capture until it lights up.
    link_->events().announce(events::UserActivityAsked{wakeIntervalForRetry});
    std::weak_ptr<StreamingSession> weak = weak_from_this();
    // Held weakly so that the timer does not keep a departed phone's link alive.
    std::weak_ptr<PhoneLink> target = target_;
    queue_->after(seconds(retryDelay), [weak, target, info, attempt] {
        if (auto session = weak.lock()) session->retryCapture(target, info, attempt);
    });
}

void StreamingSession::retryCapture(const std::weak_ptr<PhoneLink>& target, const ClientInfo& info, int attempt) {
    const auto current = target.lock();
    // The timer is not cancelled, so it checks here that the same phone still streams and that no
    // other call has started the source meanwhile.
    if (!current || current != target_ || running_) return;
    // The phone's latest request wins over the one that failed, so settings changed while waiting
    // are used.
    startMedia(current->request().value_or(info), false, attempt + 1);
}

// Leaves target_ in place: the phone stays connected to the session, and a later startMedia(),
// such as from resume(), begins again at attempt 0.
void StreamingSession::giveUpCapture(const std::string& text) {
    if (wakingUp_) {
        wakingUp_ = false;
        link_->events().announce<events::NoticeDue>();
    }
    reportFailure(*link_, text);
    link_->events().announce<events::HostInfoChanged>();
}

// Does not look at which display is to be shared; the caller must have settled that, as
// VideoPart::update() does.
void StreamingSession::reconfigureMedia(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    const auto size = streamSize(info);
    video_->setTargetFPS(frameRate(info));
    reconfigureInOrder(video_->targetFPS(), info.localPointer != true, size);
}

void StreamingSession::followDisplays(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    // With a retry pending there is nothing to follow: startMedia() picks the display afresh when
    // the retry comes.
    if (!running_) return;
    if (displayToShare(info) != media_->displayID()) {
        startMedia(info, false, 0);
        return;
    }
    media_->displaysChanged();
    video_->requestKeyframe();
}

void StreamingSession::resume(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    startMedia(info, false, 0);
    // Needed for a full start, which asks for no key frame itself; the reconfiguring path has
    // already done so.
    video_->requestKeyframe();
}

void StreamingSession::reconfigureInOrder(std::int64_t fps, bool showsCursor, Size size) {
    // The start this waited for may have failed meanwhile: a stopped
    // source is left stopped.
    runInOrder([weak = weak_from_this(), fps, showsCursor, size](OperationChain::Done done) {
        auto session = weak.lock();
        if (!session || !session->running_) {
            done();
            return;
        }
        session->media_->reconfigure(fps, showsCursor, size, std::move(done));
    });
}

void StreamingSession::requestKeyframe() {
    VEL_ON_QUEUE(*queue_);
    // Asked for separately because there may be no last picture yet to encode.
    video_->requestKeyframe();
    encodeLastFrame();
}

}  // namespace vel
