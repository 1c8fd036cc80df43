#include "kit/media/encoding/H264Encoder.hpp"

#include "kit/base/SerialQueue.hpp"
#include "kit/media/encoding/X264Settings.hpp"
#include "kit/media/VideoError.hpp"

#include <libyuv/convert_from_argb.h>

#include <cerrno>
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vel {

namespace {

constexpr std::int64_t keyframeIntervalMicros = 10'000'000;

// The quantizer of the n-th repeat of one picture: a first repeat that is
// good, a second that leaves small text as sharp as the eye can tell, and
// never coarser than the pictures before.
constexpr std::array<int, 2> refreshQPs{24, 18};
// While refreshing, the rate and its buffer are this many times larger: a
// still screen has time to spare, which x264 cannot see at a fixed frame rate.
constexpr int refreshRateFactor = 64;
int refreshQP(int running, int repeat) {
    const auto step = std::min<std::size_t>(std::size_t(std::max(repeat, 1)) - 1, refreshQPs.size() - 1);
    return std::min(running, refreshQPs[step]);
}

}  // namespace

// The state the owner and the worker share. The worker's tasks hold it
// strongly and the encoder not at all, so the encoder is always destroyed by
// its owner, never on the worker.
struct H264Encoder::Session {
    struct Waiting {
        std::shared_ptr<const PixelBuffer> picture;
        std::int64_t presentationTimeMicros = 0;
        bool keyframe = false;
    };

    // Guards the fields up to `output`.
    std::mutex lock;
    bool valid = true;
    bool forceKeyframe = true;
    std::optional<Waiting> waiting;
    bool drainQueued = false;
    std::optional<std::int64_t> newBitrate;
    Output output;

    // Held while onEncoded runs, so that invalidate() can wait a call out.
    std::mutex delivering;

    // Touched on the worker only (and by the constructor before it starts).
    Config config;
    x264_param_t param{};
    x264_t* encoder = nullptr;
    x264_picture_t converted{};
    bool convertedAllocated = false;
    std::int64_t frameNumber = 0;
    std::deque<std::pair<std::int64_t, std::int64_t>> presentationTimes;  // frame number → time
    std::optional<std::int64_t> lastKeyframeTime;
    std::shared_ptr<const H264Format> format;
    // A still screen's source hands in its last picture again: those
    // repeats sharpen what the rate control left coarse.
    std::shared_ptr<const PixelBuffer> previousPicture;
    int repeats = 0;
    int runningQP = -1;
    bool refreshRate = false;

    ~Session() { close(); }

    void close() {
        if (encoder) x264_encoder_close(std::exchange(encoder, nullptr));
        if (convertedAllocated) {
            x264_picture_clean(&converted);
            convertedAllocated = false;
        }
    }

    // Runs on the worker: takes the waiting picture, if any, and encodes it.
    void drain() {
        std::optional<Waiting> next;
        std::optional<std::int64_t> bitrate;
        {
            std::lock_guard guard(lock);
            drainQueued = false;
            if (!valid) return;
            bitrate = std::exchange(newBitrate, std::nullopt);
            next = std::exchange(waiting, std::nullopt);
        }
        if (!encoder) return;
        if (bitrate) {
            applyBitrate(param, *bitrate);
            x264_encoder_reconfig(encoder, &param);
            refreshRate = false;
        }
        if (next) encodeOne(*next);
    }

    void flushDelayed() {
        while (encoder && x264_encoder_delayed_frames(encoder) > 0) {
            x264_nal_t* nals = nullptr;
            int count = 0;
            x264_picture_t out;
            if (x264_encoder_encode(encoder, &nals, &count, nullptr, &out) < 0) return;
            deliver(nals, count, out);
        }
    }

    void encodeOne(const Waiting& item) {
        const PixelBuffer& picture = *item.picture;
        if (picture.width() != config.width || picture.height() != config.height) return;

        x264_picture_t input;
        if (picture.format() == PixelFormat::bgra) {
            libyuv::ARGBToNV12(picture.data(0), picture.bytesPerRow(0), converted.img.plane[0],
                               converted.img.i_stride[0], converted.img.plane[1], converted.img.i_stride[1],
                               picture.width(), picture.height());
            input = converted;
        } else {
            // NV12 goes in as it is; x264 copies it before the call returns.
            x264_picture_init(&input);
            input.img.i_csp = X264_CSP_NV12;
            input.img.i_plane = 2;
            for (int plane = 0; plane < 2; ++plane) {
                input.img.plane[plane] = const_cast<std::uint8_t*>(picture.data(plane));
                input.img.i_stride[plane] = picture.bytesPerRow(plane);
            }
        }
        // x264 counts frames, but pictures arrive only when the screen
        // changes: the 10 s rule is kept by presentation time.
        const bool overdue =
            !lastKeyframeTime || item.presentationTimeMicros - *lastKeyframeTime >= keyframeIntervalMicros;
        input.i_type = item.keyframe || overdue ? X264_TYPE_IDR : X264_TYPE_AUTO;
        // A key frame that falls on a repeat (the 10 s rule, or one asked
        // for) is a refresh all the same: at the running quantizer in the
        // tight rate buffer it would throw away what the repeats before it
        // sharpened, and drain the buffer for the ones after it, leaving the
        // still screen coarse.
        const bool refresh = item.picture == previousPicture && runningQP >= 0;
        repeats = refresh ? repeats + 1 : 0;
        previousPicture = item.picture;
        input.i_qpplus1 = refresh ? refreshQP(runningQP, repeats) + 1 : X264_QP_AUTO;
        if (refresh != refreshRate) {
            // The rate buffer would cut a refresh's bits row by row, back to
            // the moving pictures' coarseness: it is opened wide for refreshes
            // only.
            x264_param_t relaxed = param;
            if (refresh) {
                relaxed.rc.i_bitrate = param.rc.i_bitrate * refreshRateFactor;
                relaxed.rc.i_vbv_max_bitrate = param.rc.i_vbv_max_bitrate * refreshRateFactor;
                relaxed.rc.i_vbv_buffer_size = param.rc.i_vbv_buffer_size * refreshRateFactor;
            }
            x264_encoder_reconfig(encoder, &relaxed);
            refreshRate = refresh;
        }
        input.i_pts = frameNumber++;
        presentationTimes.emplace_back(input.i_pts, item.presentationTimeMicros);

        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        if (x264_encoder_encode(encoder, &nals, &count, &input, &out) <= 0) return;
        // x264 reports each frame's quantizer (plus one) in the output picture.
        if (!refresh && out.i_qpplus1 > 0) runningQP = out.i_qpplus1 - 1;
        deliver(nals, count, out);
    }

    void deliver(x264_nal_t* nals, int count, const x264_picture_t& out) {
        std::int64_t time = 0;
        while (!presentationTimes.empty() && presentationTimes.front().first <= out.i_pts) {
            time = presentationTimes.front().second;
            presentationTimes.pop_front();
        }
        H264Sample sample;
        sample.presentationTimeMicros = time;
        sample.isKeyframe = out.b_keyframe != 0;
        std::vector<Bytes> sets;
        for (int i = 0; i < count; ++i) {
            const x264_nal_t& nal = nals[i];
            // With b_annexb off each payload starts with its 4-byte length.
            if (nal.i_type == h264::nalSequenceParameterSet || nal.i_type == h264::nalPictureParameterSet) {
                sets.emplace_back(nal.p_payload + 4, nal.p_payload + nal.i_payload);
            } else {
                sample.data.insert(sample.data.end(), nal.p_payload, nal.p_payload + nal.i_payload);
            }
        }
        if (!sets.empty() && (!format || format->parameterSets != sets)) {
            try {
                format = H264Format::make(std::move(sets), config.width, config.height);
            } catch (const VideoError&) {
                return;
            }
        }
        if (sample.isKeyframe) lastKeyframeTime = time;
        sample.format = format;

        std::lock_guard deliveringGuard(delivering);
        Output target;
        {
            std::lock_guard guard(lock);
            if (!valid) return;
            target = output;
        }
        if (target) target(std::move(sample));
    }
};

H264Encoder::H264Encoder(const Config& config) : config_(config) {
    const auto sideOK = [](std::int64_t side) { return side >= 1 && side <= PixelBuffer::maximumSide; };
    if (!sideOK(config.width) || !sideOK(config.height) || config.fps < 1 || config.fps > 1000) {
        throw VideoError(VideoError::Code::encoderUnavailable, -EINVAL);
    }
    auto session = std::make_shared<Session>();
    session->config = config;
    if (!applyStreamingSettings(session->param, config)) {
        throw VideoError(VideoError::Code::encoderUnavailable, -EINVAL);
    }
    session->encoder = x264_encoder_open(&session->param);
    if (!session->encoder) throw VideoError(VideoError::Code::encoderUnavailable, -1);
    if (x264_picture_alloc(&session->converted, X264_CSP_NV12, static_cast<int>(config.width),
                           static_cast<int>(config.height)) < 0) {
        throw VideoError(VideoError::Code::encoderUnavailable, -ENOMEM);
    }
    session->convertedAllocated = true;
    session_ = std::move(session);
    worker_ = std::make_unique<SerialQueue>("velmora.encoder");
}

H264Encoder::~H264Encoder() {
    invalidate();
    // Joins the worker; tasks it has not started are dropped with their
    // reference to the session, which closes x264 when the last one goes.
    worker_.reset();
}

void H264Encoder::setOnEncoded(Output output) {
    std::lock_guard guard(session_->lock);
    session_->output = std::move(output);
}

void H264Encoder::encode(std::shared_ptr<const PixelBuffer> picture, std::int64_t presentationTimeMicros) {
    if (!picture) return;
    std::lock_guard guard(session_->lock);
    if (!session_->valid) return;
    const bool keyframe = std::exchange(session_->forceKeyframe, false);
    const bool inherited = session_->waiting && session_->waiting->keyframe;
    session_->waiting = Session::Waiting{std::move(picture), presentationTimeMicros, keyframe || inherited};
    if (!session_->drainQueued) {
        session_->drainQueued = true;
        worker_->async([session = session_] { session->drain(); });
    }
}

void H264Encoder::requestKeyframe() {
    std::lock_guard guard(session_->lock);
    session_->forceKeyframe = true;
}

void H264Encoder::setBitrate(std::int64_t bitsPerSecond) {
    std::lock_guard guard(session_->lock);
    if (!session_->valid) return;
    session_->newBitrate = bitsPerSecond;
    if (!session_->drainQueued) {
        session_->drainQueued = true;
        worker_->async([session = session_] { session->drain(); });
    }
}

void H264Encoder::flush() {
    {
        std::lock_guard guard(session_->lock);
        if (!session_->valid) return;
    }
    worker_->sync([session = session_] {
        session->drain();
        session->flushDelayed();
    });
}

void H264Encoder::invalidate() {
    {
        std::lock_guard guard(session_->lock);
        if (!session_->valid) return;
        session_->valid = false;
        session_->waiting.reset();
    }
    if (!worker_->isCurrent()) {
        std::lock_guard waitForDelivery(session_->delivering);
    }
    worker_->async([session = session_] { session->close(); });
}

}  // namespace vel
