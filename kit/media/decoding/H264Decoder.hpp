#pragma once

#include "kit/media/H264Format.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vel {

// Phone side: decodes H.264 samples into BGRA pictures. Every picture a
// sample yields reaches onImage before decode() returns. The codec is made on
// the first sample and again whenever the format changes. One owner, one
// thread.
class H264Decoder {
public:
    using ImageHandler = std::function<void(std::shared_ptr<const PixelBuffer> image, std::int64_t presentationTimeMicros)>;

    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    ImageHandler onImage;

    // Does nothing for a sample without a format. Throws VideoError::decoder
    // when the codec cannot be made for the format (the next call tries
    // again) or refuses the sample.
    void decode(const H264Sample& sample);

private:
    void reset();
    void open(const std::shared_ptr<const H264Format>& format);
    void deliver(const AVFrame& frame);

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::shared_ptr<const H264Format> format_;
    std::unique_ptr<PixelBufferPool> pool_;
};

}  // namespace vel
