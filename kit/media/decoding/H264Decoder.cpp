/*
 * Decodes H.264 samples and hands pictures on as BGRA PixelBuffers. decode() opens the codec when
 * a sample's format differs from the current one, sends the data, then receives frames until none
 * is left; deliver() converts each into a pooled buffer and calls onImage before decode() returns.
 * The codec context carries reference pictures between calls, so samples must come in decoding
 * order.
 */
#include "kit/media/decoding/H264Decoder.hpp"

#include "kit/media/VideoError.hpp"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}
#include <libyuv/convert_argb.h>

namespace vel {

namespace {

constexpr int sliceThreads = 4;

[[noreturn]] void fail(int status) { throw VideoError(VideoError::Code::decoder, status); }

// The conversion follows what the stream says about itself: its matrix and
// its range, BT.601 when it says nothing.
const libyuv::YuvConstants* matrixOf(const AVFrame& frame, bool fullRange) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709: return fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        default: return fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

}  // namespace

H264Decoder::H264Decoder() = default;

H264Decoder::~H264Decoder() {
    reset();
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

// Drops the codec and the format together, so that decode() opens afresh on the next sample with a
// format. The packet, the frame and the pool are kept for reuse.
void H264Decoder::reset() {
    avcodec_free_context(&context_);
    format_.reset();
}

void H264Decoder::open(const std::shared_ptr<const H264Format>& format) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) fail(AVERROR_DECODER_NOT_FOUND);
    // A local context is used until opening succeeds. On failure context_ stays null and the next
    // sample tries again.
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) fail(AVERROR(ENOMEM));
    const auto& record = format->avcC;
    // Zeroed padding follows the record because libavcodec's readers may run past its end.
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) {
        avcodec_free_context(&context);
        fail(AVERROR(ENOMEM));
    }
    std::memcpy(context->extradata, record.data(), record.size());
    context->extradata_size = static_cast<int>(record.size());
    // Low delay and slice threads only: each packet's picture comes out of
    // the same send/receive round instead of a few packets later (frame
    // threads would hold pictures back). The host cuts every picture into
    // four slices, which four threads decode side by side.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = sliceThreads;
    const int status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
        avcodec_free_context(&context);
        fail(status);
    }
    context_ = context;
    format_ = format;
}

void H264Decoder::decode(const H264Sample& sample) {
    if (!sample.format) return;
    // Formats are compared by value, so an equal one in another object keeps the decoder and its
    // reference pictures.
    if (!context_ || !format_ || !(*format_ == *sample.format)) {
        reset();
        open(sample.format);
    }
    // An empty packet would tell the codec the stream has ended.
    if (sample.data.empty()) return;
    // Keeps the cast to int below in range, with space for the padding av_new_packet adds.
    if (sample.data.size() > INT_MAX / 2) fail(AVERROR_INVALIDDATA);
    if (!packet_) packet_ = av_packet_alloc();
    if (!frame_) frame_ = av_frame_alloc();
    if (!packet_ || !frame_) fail(AVERROR(ENOMEM));

    int status = av_new_packet(packet_, static_cast<int>(sample.data.size()));
    if (status < 0) fail(status);
    std::memcpy(packet_->data, sample.data.data(), sample.data.size());
    packet_->pts = sample.presentationTimeMicros;
    if (sample.isKeyframe) packet_->flags |= AV_PKT_FLAG_KEY;
    status = avcodec_send_packet(context_, packet_);
    // Released before the status check so that a failed send leaves nothing in the reused packet.
    av_packet_unref(packet_);
    if (status < 0) fail(status);
    for (;;) {
        status = avcodec_receive_frame(context_, frame_);
        // A picture the codec could not make is no picture, not an error.
        if (status < 0) break;
        deliver(*frame_);
        av_frame_unref(frame_);
    }
}

void H264Decoder::deliver(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // The YUVJ formats mean full range by themselves, even when color_range is unset.
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    // A new picture size replaces the pool; images already handed out stay valid, as they own
    // their memory.
    if (!pool_ || pool_->width() != frame.width || pool_->height() != frame.height) {
        pool_ = PixelBufferPool::make(PixelFormat::bgra, frame.width, frame.height);
        if (!pool_) return;
    }
    auto image = pool_->buffer();
    const auto* matrix = matrixOf(frame, fullRange);
    // Stays nonzero for a layout no case handles, so the check below drops the picture just like a
    // failed conversion. The image's memory then goes back to the pool.
    int converted = -1;
    switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            // libyuv's ARGB is B, G, R, A in memory order, which matches PixelFormat::bgra.
            converted = libyuv::I420ToARGBMatrix(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                                                 frame.data[2], frame.linesize[2], image->data(0),
                                                 image->bytesPerRow(0), matrix, frame.width, frame.height);
            break;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            converted = libyuv::I422ToARGBMatrix(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                                                 frame.data[2], frame.linesize[2], image->data(0),
                                                 image->bytesPerRow(0), matrix, frame.width, frame.height);
            break;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            converted = libyuv::I444ToARGBMatrix(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                                                 frame.data[2], frame.linesize[2], image->data(0),
                                                 image->bytesPerRow(0), matrix, frame.width, frame.height);
            break;
        default: break;  // high bit depths and other layouts are not shown
    }
    if (converted != 0) return;
    // The pts set in decode() travels with the picture, giving the receiver the sample's
    // presentation time.
    if (onImage) onImage(std::move(image), frame.pts);
}

}  // namespace vel
