/*
 * Plays queued PCM buffers through PulseAudio's blocking simple API on a worker thread. The public
 * methods only change flags and queues under the mutex and wake the worker; run() opens, writes,
 * polls and closes the stream, releasing the mutex around the blocking calls. A buffer moves from
 * waiting_ to written_ when it is sent, and its handler runs once the stream's latency shows it
 * has been heard. connect() comes first, then start() and play(), since connecting clears both
 * flags. generation_ tells the worker that connect() or stop() intervened while it was unlocked.
 */
#include "platform/audio/PulseAudioOutput.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace vel {

namespace {

// The server keeps about this much written ahead of what is heard; the
// playback's own queue bounds the rest of the delay.
constexpr pa_usec_t serverBufferMicros = 40'000;
// A stream that holds sound but does not advance for this long is stuck
// below its start threshold (too little was written to begin): drain it.
constexpr auto stallLimit = std::chrono::milliseconds(100);
// How often the latency is read while written sound is still waiting to be heard.
constexpr auto pollInterval = std::chrono::milliseconds(5);

// Brings the sample layouts to one: interleaved floats. In stereo, frame 3 of channel 1 lands at
// index 3 × 2 + 1 = 7.
Bytes interleavedFloats(const PcmBuffer& buffer) {
    const auto& format = buffer.format();
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const auto channels = static_cast<std::size_t>(format.channels);
    std::vector<float> samples(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            float value = 0;
            const int c = static_cast<int>(channel);
            if (format.sample == SampleFormat::float32) {
                value = format.interleaved ? buffer.floatData(0)[frame * channels + channel] : buffer.floatData(c)[frame];
            } else {
                const std::int16_t s =
                    format.interleaved ? buffer.int16Data(0)[frame * channels + channel] : buffer.int16Data(c)[frame];
                // Maps the 16-bit range to -1 up to just below 1: -32768 becomes -1 and 16384
                // becomes 0.5.
                value = static_cast<float>(s) / 32768.0f;
            }
            samples[frame * channels + channel] = value;
        }
    }
    Bytes bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

}  // namespace

// The worker starts with the object and sleeps on wake_ until one of the calls below gives it
// something to do.
PulseAudioOutput::PulseAudioOutput(std::string streamName)
    : streamName_(std::move(streamName)), thread_([this] { run(); }) {}

PulseAudioOutput::~PulseAudioOutput() {
    {
        std::lock_guard guard(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// For connect() and stop(), with the mutex held: the queued handlers are discarded without being
// run, and the new generation makes the worker close its stream.
void PulseAudioOutput::forget() {
    waiting_.clear();
    written_.clear();
    ++generation_;
}

// For a stream that failed or never opened: unlike forget() it runs the handlers, so whoever waits
// for the buffers is not left waiting. Written items come before waiting ones, which is the order
// they were scheduled in. Both queues are emptied before the first handler runs.
void PulseAudioOutput::abandon() {
    auto written = std::exchange(written_, {});
    auto waiting = std::exchange(waiting_, {});
    for (auto& item : written) {
        if (item.played) item.played();
    }
    for (auto& item : waiting) {
        if (item.played) item.played();
    }
}

// Called by run() with the mutex held. endFrame counts from the opening of the stream and rises
// along the queue, so the loop can stop at the first item not yet fully heard.
void PulseAudioOutput::reportHeard(std::int64_t heardFrames) {
    while (!written_.empty() && written_.front().endFrame <= heardFrames) {
        auto played = std::move(written_.front().played);
        written_.pop_front();
        if (played) played();
    }
}

void PulseAudioOutput::connect(const AudioFormat& format) {
    {
        std::lock_guard guard(mutex_);
        forget();
        format_ = format;
        running_ = false;
        playing_ = false;
    }
    wake_.notify_all();
}

void PulseAudioOutput::schedule(PcmBuffer buffer, std::function<void()> played) {
    // The samples are converted before the lock is taken, so a long buffer does not hold up the
    // worker.
    Item item{interleavedFloats(buffer), buffer.frameLength(), std::move(played)};
    {
        std::lock_guard guard(mutex_);
        // The stream is opened for exactly one format; a buffer of another, or one scheduled
        // before connect(), is dropped and its handler is not run.
        if (!format_ || *format_ != buffer.format()) return;
        waiting_.push_back(std::move(item));
    }
    wake_.notify_all();
}

bool PulseAudioOutput::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}

void PulseAudioOutput::start() {
    {
        std::lock_guard guard(mutex_);
        // Only a request so far: the worker opens the stream later and clears the flag again if
        // that fails.
        running_ = true;
    }
    wake_.notify_all();
}

void PulseAudioOutput::play() {
    {
        std::lock_guard guard(mutex_);
        playing_ = true;
    }
    wake_.notify_all();
}

void PulseAudioOutput::stop() {
    {
        std::lock_guard guard(mutex_);
        forget();
        running_ = false;
        playing_ = false;
    }
    wake_.notify_all();
}

// Each turn does the first job that applies: close an outdated stream, open one, write one buffer,
// or poll for progress. It then starts over, because the state may have changed while the mutex
// was released. Only when no job applies does it sleep until woken.
void PulseAudioOutput::run() {
    std::unique_lock lock(mutex_);
    // The latency last seen; the maximum stands for none yet.
    pa_usec_t lastLatency = static_cast<pa_usec_t>(-1);
    auto lastProgress = std::chrono::steady_clock::now();
    double rate = 0;
    // Latency as frames at the open stream's rate: 40'000 microseconds at 48000 Hz are 1920
    // frames.
    const auto framesOf = [&](pa_usec_t micros) {
        return static_cast<std::int64_t>(static_cast<double>(micros) * rate / 1e6);
    };

    while (!quit_) {
        // A stream no longer wanted, or opened for an older connection, goes.
        if (stream_ && (!running_ || streamGeneration_ != generation_)) {
            pa_simple* stream = std::exchange(stream_, nullptr);
            lock.unlock();
            // Throws away what the server still holds, so that the sound ends now and not after
            // the buffer has played out.
            pa_simple_flush(stream, nullptr);
            pa_simple_free(stream);
            lock.lock();
            continue;
        }
        if (running_ && !stream_ && format_) {
            // Copied while locked, because connect() may replace both during the slow opening
            // below.
            const AudioFormat format = *format_;
            const auto generation = generation_;
            lock.unlock();
            pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.sampleRate),
                                static_cast<std::uint8_t>(format.channels)};
            pa_simple* stream = nullptr;
            if (format.channels <= static_cast<int>(PA_CHANNELS_MAX) && pa_sample_spec_valid(&spec)) {
                pa_buffer_attr attributes;
                attributes.maxlength = static_cast<std::uint32_t>(-1);
                // Only the target length is set, to 40 ms of sound in this format; the value -1
                // leaves the other fields to the server.
                attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(serverBufferMicros, &spec));
                attributes.prebuf = static_cast<std::uint32_t>(-1);
                attributes.minreq = static_cast<std::uint32_t>(-1);
                attributes.fragsize = static_cast<std::uint32_t>(-1);
                int error = 0;
                // Its context reads the display's PULSE_SERVER property
                // through an X connection of its own.
                const auto held = lockXConnections();
                stream = pa_simple_new(nullptr, "Velmora", PA_STREAM_PLAYBACK, nullptr, streamName_.c_str(), &spec,
                                       nullptr, &attributes, &error);
            }
            lock.lock();
            // If connect() or stop() came in between, the new stream is already outdated: it is
            // freed without ever becoming stream_.
            if (generation != generation_ || !running_) {
                if (stream) {
                    lock.unlock();
                    pa_simple_free(stream);
                    lock.lock();
                }
                continue;
            }
            if (!stream) {
                // No server: what was queued will never be heard.
                running_ = false;
                abandon();
                continue;
            }
            stream_ = stream;
            streamGeneration_ = generation;
            // The frame count and the last latency belong to one stream, so they start afresh with
            // it.
            writtenFrames_ = 0;
            rate = format.sampleRate;
            lastLatency = static_cast<pa_usec_t>(-1);
            continue;
        }
        if (stream_ && playing_ && !waiting_.empty()) {
            Item item = std::move(waiting_.front());
            waiting_.pop_front();
            const auto generation = generation_;
            lock.unlock();
            int error = 0;
            // Blocks while the server's buffer is full, which paces the worker to the speed of
            // playback.
            const bool wrote = pa_simple_write(stream_, item.samples.data(), item.samples.size(), &error) >= 0;
            const pa_usec_t latency = wrote ? pa_simple_get_latency(stream_, &error) : 0;
            lock.lock();
            // The item was dropped along with its queue, so its handler is not run either.
            if (generation != generation_) continue;
            if (!wrote || latency == static_cast<pa_usec_t>(-1)) {
                running_ = false;
                // This item has left waiting_ and never reached written_, so abandon() would miss
                // its handler.
                if (item.played) item.played();
                abandon();
                continue;
            }
            writtenFrames_ += item.frames;
            written_.push_back({writtenFrames_, std::move(item.played)});
            lastLatency = latency;
            lastProgress = std::chrono::steady_clock::now();
            // What was written less what is still on its way has been heard: 4800 frames written
            // with a latency of 1920 frames leave 2880 heard.
            reportHeard(writtenFrames_ - framesOf(latency));
            continue;
        }
        if (stream_ && !written_.empty()) {
            const auto generation = generation_;
            lock.unlock();
            int error = 0;
            const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
            const auto now = std::chrono::steady_clock::now();
            bool drained = false;
            // A falling latency is the sign of progress. If it has not fallen for over 100 ms,
            // draining makes the server play the little it holds, and waits until that is done.
            if (latency != static_cast<pa_usec_t>(-1) && latency >= lastLatency &&
                now - lastProgress > stallLimit) {
                drained = pa_simple_drain(stream_, &error) >= 0;
            }
            lock.lock();
            if (generation != generation_) continue;
            if (latency == static_cast<pa_usec_t>(-1)) {
                running_ = false;
                abandon();
                continue;
            }
            if (latency < lastLatency) lastProgress = now;
            lastLatency = latency;
            // After a drain all the written frames have been heard, whatever the latency read
            // before it said.
            reportHeard(drained ? writtenFrames_ : writtenFrames_ - framesOf(latency));
            // A short sleep between polls, cut short when a newly scheduled buffer or another call
            // wakes the worker.
            if (!written_.empty()) wake_.wait_for(lock, pollInterval);
            continue;
        }
        wake_.wait(lock);
    }
    // Reached on destruction: the stream is closed without draining, and handlers still queued are
    // not run.
    if (stream_) {
        pa_simple* stream = std::exchange(stream_, nullptr);
        lock.unlock();
        pa_simple_free(stream);
    }
}

}  // namespace vel
