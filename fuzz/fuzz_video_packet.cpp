// Video frame packets come from the network on the phone side. The input is a
// run of packets, each behind a big-endian u16 length (the last one may take
// the rest), fed through the packet decoder, the depacketizer and the
// decoder as a stream: a packet decodes to a frame or a typed error, a frame
// survives its own round trip, and bad parameter sets or slices only ever
// fail that one frame.
#include "kit/base/ByteReader.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/VideoError.hpp"
#include "kit/media/VideoFrame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace vel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    H264Depacketizer depacketizer;
    H264Decoder decoder;
    decoder.onImage = [](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
        if (!image || image->width() < 1 || image->height() < 1) __builtin_trap();
    };
    ByteSpan rest(data, size);
    for (int packets = 0; !rest.empty() && packets < 8; ++packets) {
        std::size_t length = rest.size();
        if (rest.size() >= 2) {
            length = std::min<std::size_t>((std::size_t{rest[0]} << 8) | rest[1], rest.size() - 2);
            rest = rest.subspan(2);
        }
        const ByteSpan packet = rest.first(length);
        rest = rest.subspan(length);

        VideoFrame frame;
        try {
            frame = VideoFrame::decode(packet);
        } catch (const ByteReader::Failure&) {
            continue;
        }
        const Bytes encoded = frame.encoded();
        if (VideoFrame::decode(encoded) != frame) __builtin_trap();
        try {
            if (auto sample = depacketizer.sampleBuffer(frame, true)) decoder.decode(*sample);
        } catch (const VideoError&) {
        }
    }
    return 0;
}
