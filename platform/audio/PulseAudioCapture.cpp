/*
 * Records from a PulseAudio source and cuts the sound into blocks of fixed length. The constructor
 * starts a threaded main loop and a context connection; once the context is ready, contextState()
 * opens the record stream, whose readable() callback feeds take(), and take() passes full blocks
 * to the sound handler. The state lives in Loop, which the callbacks receive as their user
 * pointer, so it must outlive the main loop's thread. Failures pass through fail(), which reports
 * only the first.
 */
#include "platform/audio/PulseAudioCapture.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>

namespace vel {

struct PulseAudioCapture::Loop {
    SoundHandler onSound;
    FailureHandler onFailure;
    std::string source;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool failed = false;
    bool reached = false;  // the server answered once
    bool stopping = false;
    // The block being filled and the frames it holds so far. A part-filled block waits for more
    // sound and is dropped when the capture ends.
    std::optional<PcmBuffer> block;
    std::int64_t filled = 0;

    // On the loop's thread, with its lock held.
    void fail(const std::string& what) {
        // Several callbacks may notice the same breakdown, so only the first report gets through,
        // and none once the destructor has begun.
        if (failed || stopping) return;
        failed = true;
        if (onFailure) onFailure(what);
    }

    // Why the server cannot be used, for a person: whether one answers at
    // all is what they can act on.
    std::string serverFailure() const {
        const std::string why = pa_strerror(pa_context_errno(context));
        if (!reached) return "no sound server (PulseAudio or PipeWire) answers here (" + why + ")";
        return "the sound server went away (" + why + ")";
    }
    std::string streamFailure() const {
        return "the sound server would not record (" + std::string(pa_strerror(pa_context_errno(context))) + ")";
    }

    // Runs from contextState() when the context becomes ready, as a stream cannot be connected
    // before that.
    void openStream() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate),
                                  static_cast<std::uint8_t>(channels)};
        stream = pa_stream_new(context, "Velmora sound capture", &spec, nullptr);
        if (!stream) return fail(streamFailure());
        // Set before connecting, so that no state change or first data is missed.
        pa_stream_set_state_callback(stream, &Loop::streamState, this);
        pa_stream_set_read_callback(stream, &Loop::readable, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);  // the server's choice for all but the fragment
        // 480 frames × 2 channels × 4 bytes = 3840 bytes, so the server is asked to deliver sound
        // in pieces of one block, 10 ms.
        attributes.fragsize = static_cast<std::uint32_t>(blockFrames * channels * sizeof(float));
        if (pa_stream_connect_record(stream, source.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            fail(streamFailure());
        }
    }

    // Regroups pieces of any length into whole blocks; null samples mean silence. With 300 frames
    // held and 400 arriving, 180 complete the block, which is handed on, and 220 begin the next.
    void take(const float* samples, std::int64_t frames) {
        while (frames > 0) {
            if (!block) {
                const AudioFormat format{SampleFormat::float32, true, sampleRate, channels};
                block = PcmBuffer::make(format, blockFrames);
                filled = 0;
                // Without memory for a block the rest of this piece is lost; the next piece tries
                // again.
                if (!block) return;
            }
            const auto count = std::min(frames, blockFrames - filled);
            float* out = block->floatData(0) + filled * channels;
            if (samples) {
                std::memcpy(out, samples, static_cast<std::size_t>(count * channels) * sizeof(float));
                samples += count * channels;
            } else {
                std::fill(out, out + count * channels, 0.0f);
            }
            filled += count;
            frames -= count;
            if (filled == blockFrames) {
                block->setFrameLength(blockFrames);
                // The member is reset before the handler runs, so the next turn of the loop starts
                // a fresh block.
                auto full = std::move(*block);
                block.reset();
                if (onSound) onSound(std::move(full));
            }
        }
    }

    static void contextState(pa_context* context, void* self) {
        auto& loop = *static_cast<Loop*>(self);
        switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                // Lets serverFailure() tell a server that never answered from one that was lost
                // later.
                loop.reached = true;
                loop.openStream();
                break;
            case PA_CONTEXT_FAILED: loop.fail(loop.serverFailure()); break;
            default: break;
        }
    }

    static void streamState(pa_stream* stream, void* self) {
        auto& loop = *static_cast<Loop*>(self);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED) loop.fail(loop.streamFailure());
    }

    static void readable(pa_stream* stream, std::size_t, void* self) {
        auto& loop = *static_cast<Loop*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // Zero bytes means that nothing was there to peek at, and then pa_stream_drop() must
            // not be called.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            const auto frameBytes = static_cast<std::size_t>(channels) * sizeof(float);
            // A hole (no data, some length) is silence the server skipped.
            if (!loop.stopping) loop.take(static_cast<const float*>(data), static_cast<std::int64_t>(bytes / frameBytes));
            // Needed after each successful peek, holes included: without it the next peek returns
            // the same piece again.
            pa_stream_drop(stream);
        }
    }
};

PulseAudioCapture::PulseAudioCapture(SoundHandler onSound, FailureHandler onFailure, std::string source)
    : loop_(std::make_unique<Loop>()) {
    // The handlers are stored before anything can fail, since the early failures below are
    // reported through them on the constructing thread.
    auto& loop = *loop_;
    loop.onSound = std::move(onSound);
    loop.onFailure = std::move(onFailure);
    loop.source = std::move(source);
    loop.mainloop = pa_threaded_mainloop_new();
    if (!loop.mainloop) {
        loop.fail("PulseAudio cannot start");
        return;
    }
    pa_threaded_mainloop_set_name(loop.mainloop, "velmora.capture.audio");
    {
        // A new context reads the display's PULSE_SERVER property through an
        // X connection of its own.
        const auto held = lockXConnections();
        loop.context = pa_context_new(pa_threaded_mainloop_get_api(loop.mainloop), "Velmora Host");
    }
    if (!loop.context) {
        loop.fail("PulseAudio cannot start");
        return;
    }
    pa_context_set_state_callback(loop.context, &Loop::contextState, &loop);
    // NOAUTOSPAWN keeps the library from starting a sound server when none is running.
    if (pa_context_connect(loop.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        loop.fail(loop.serverFailure());
        return;
    }
    // Started last: until here no other thread exists, so the setup above needs no main loop lock.
    if (pa_threaded_mainloop_start(loop.mainloop) < 0) loop.fail("PulseAudio cannot start");
}

// The callbacks are detached and the connections closed under the main loop's lock, so none of
// them is running meanwhile. The lock must be released before the stop, which waits for the loop's
// thread. The references are dropped only after that thread has ended, and the main loop goes last
// because the context uses its API.
PulseAudioCapture::~PulseAudioCapture() {
    auto& loop = *loop_;
    if (loop.mainloop) {
        pa_threaded_mainloop_lock(loop.mainloop);
        loop.stopping = true;
        if (loop.stream) {
            pa_stream_set_read_callback(loop.stream, nullptr, nullptr);
            pa_stream_set_state_callback(loop.stream, nullptr, nullptr);
            pa_stream_disconnect(loop.stream);
        }
        if (loop.context) {
            pa_context_set_state_callback(loop.context, nullptr, nullptr);
            pa_context_disconnect(loop.context);
        }
        pa_threaded_mainloop_unlock(loop.mainloop);
        pa_threaded_mainloop_stop(loop.mainloop);
    }
    if (loop.stream) pa_stream_unref(loop.stream);
    if (loop.context) pa_context_unref(loop.context);
    if (loop.mainloop) pa_threaded_mainloop_free(loop.mainloop);
}

}  // namespace vel
