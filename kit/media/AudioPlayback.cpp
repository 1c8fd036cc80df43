/*
 * Feeds decoded sound to an output while counting the frames that are queued and not yet heard.
 * enqueue() adds to the count and the output's handlers subtract from it on another thread, so the
 * shared account is touched only under its lock. That count decides both when playing starts and
 * when a buffer is dropped.
 */
#include "kit/media/AudioPlayback.hpp"

namespace vel {

AudioPlayback::AudioPlayback(std::shared_ptr<AudioOutput> output) : output_(std::move(output)) {}

double AudioPlayback::queuedSeconds() const {
    std::lock_guard guard(account_->lock);
    return account_->sampleRate > 0 ? static_cast<double>(account_->queuedFrames) / account_->sampleRate : 0;
}

void AudioPlayback::enqueue(PcmBuffer buffer) {
    const AudioFormat format = buffer.format();
    if (!format_ || *format_ != format) {
        output_->connect(format);
        format_ = format;
        // connect() has forgotten the old buffers and their handlers will not run, so their frames
        // must be cleared here.
        std::lock_guard guard(account_->lock);
        account_->queuedFrames = 0;
        account_->started = false;
        account_->sampleRate = format.sampleRate;
    }
    const std::int64_t frames = buffer.frameLength();
    bool begin = false;
    {
        std::lock_guard guard(account_->lock);
        // The test leaves out the new buffer, so the queue may pass the limit by one buffer. At
        // 48,000 Hz, 7,200 queued frames (0.15 s) still accept one and 7,201 do not.
        if (static_cast<double>(account_->queuedFrames) / format.sampleRate > maxLatency) return;
        account_->queuedFrames += frames;
        if (!account_->started && static_cast<double>(account_->queuedFrames) / format.sampleRate >= startLatency) {
            account_->started = true;
            begin = true;
        }
    }
    // Frames are counted before scheduling, since the handler may run at once on the output's
    // thread. The weak pointer lets a handler outlive the player.
    output_->schedule(std::move(buffer), [weak = std::weak_ptr<Account>(account_), frames] {
        auto account = weak.lock();
        if (!account) return;
        std::lock_guard guard(account->lock);
        account->queuedFrames -= frames;
        if (account->queuedFrames <= 0) {
            account->queuedFrames = 0;
            // A drained queue makes the next sound build up the start reserve again.
            account->started = false;
        }
    });
    if (begin) {
        if (!output_->isRunning()) output_->start();
        output_->play();
    }
}

void AudioPlayback::stop() {
    // The output stops first: no handler runs after that, so none can subtract from the cleared
    // count.
    output_->stop();
    std::lock_guard guard(account_->lock);
    account_->queuedFrames = 0;
    account_->started = false;
}

}  // namespace vel
