/*
 * Wraps a libswresample context that converts PCM blocks from one fixed format to another. make()
 * checks the formats, sets up the context and hands it to the object, which frees it on
 * destruction. Both convert() calls end in the same swr_convert() call; the buffer version only
 * checks the format, collects the planes and picks a capacity. The context carries filter state
 * from block to block, so the blocks of one stream must go through the same object in order.
 */
#include "kit/media/AudioResampler.hpp"

#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace vel {

namespace {

AVSampleFormat sampleFormatOf(const AudioFormat& format) {
    // The P variants are planar, one plane per channel; the others interleave all channels in a
    // single plane.
    if (format.sample == SampleFormat::float32) return format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    return format.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
}

int rateOf(const AudioFormat& format) { return static_cast<int>(std::lround(format.sampleRate)); }

}  // namespace

std::unique_ptr<AudioResampler> AudioResampler::make(const AudioFormat& from, const AudioFormat& to) {
    if (!from.isValid() || !to.isValid()) return nullptr;
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, from.channels);
    av_channel_layout_default(&outLayout, to.channels);
    SwrContext* context = nullptr;
    // This call takes the output side before the input side. It copies the layouts, so both can be
    // released right after it, whether or not it succeeded.
    int status = swr_alloc_set_opts2(&context, &outLayout, sampleFormatOf(to), rateOf(to), &inLayout,
                                     sampleFormatOf(from), rateOf(from), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0 || !context) return nullptr;
    if (swr_init(context) < 0) {
        // No object owns the context yet, so a failed start has to free it here.
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioResampler>(new AudioResampler(from, to, context));
}

AudioResampler::AudioResampler(const AudioFormat& from, const AudioFormat& to, SwrContext* context)
    : from_(from), to_(to), context_(context) {}

AudioResampler::~AudioResampler() { swr_free(&context_); }

std::optional<PcmBuffer> AudioResampler::convert(const PcmBuffer& input) {
    if (input.format() != from_) return std::nullopt;
    // The filter holds samples back and may release them in a later call, so a block can yield
    // more than its share; the 64 extra frames leave room. For example, 480 frames from 24,000 to
    // 48,000 Hz get 960 + 64 = 1,024.
    const double capacity = std::floor(static_cast<double>(input.frameLength()) * (to_.sampleRate / from_.sampleRate)) + 64;
    std::vector<const std::uint8_t*> planes;
    for (int plane = 0; plane < from_.planeCount(); ++plane) planes.push_back(input.bytes(plane));
    return convert(planes.data(), input.frameLength(), static_cast<std::int64_t>(capacity));
}

std::optional<PcmBuffer> AudioResampler::convert(const std::uint8_t* const* planes, std::int64_t frames,
                                                 std::int64_t capacity) {
    // swr_convert() counts frames in int, so larger values must be refused before the casts below.
    if (frames < 0 || frames > std::numeric_limits<int>::max() || capacity > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    auto output = PcmBuffer::make(to_, capacity);
    if (!output) return std::nullopt;
    std::vector<std::uint8_t*> outPlanes;
    for (int plane = 0; plane < to_.planeCount(); ++plane) outPlanes.push_back(output->bytes(plane));
    const int produced = swr_convert(context_, outPlanes.data(), static_cast<int>(capacity),
                                     const_cast<const std::uint8_t**>(planes), static_cast<int>(frames));
    if (produced < 0) return std::nullopt;
    // The capacity is only an upper bound; the buffer's length becomes the number of frames really
    // written. Output that did not fit stays in the context for the next call.
    output->setFrameLength(produced);
    return output;
}

}  // namespace vel
