/*
 * Checks a list of H.264 parameter sets and builds the avcC record a decoder is configured with.
 * The sets are sorted by type, counted, and then written with the sequence sets before the picture
 * sets, whatever order they came in.
 */
#include "kit/media/H264Format.hpp"

#include "kit/base/ByteWriter.hpp"
#include "kit/media/VideoError.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace vel {

namespace {

[[noreturn]] void refuse() { throw VideoError(VideoError::Code::formatDescription, AVERROR_INVALIDDATA); }

}  // namespace

std::shared_ptr<const H264Format> H264Format::make(std::vector<Bytes> parameterSets, std::int64_t width,
                                                   std::int64_t height) {
    std::vector<const Bytes*> sequenceSets;
    std::vector<const Bytes*> pictureSets;
    for (const auto& set : parameterSets) {
        // The top bit of a NAL header must be zero in H.264, and a set's length has to fit the
        // record's 16-bit field.
        if (set.empty() || set.size() > 0xFFFF || (set[0] & 0x80) != 0) refuse();
        switch (h264::nalType(set[0])) {
            case h264::nalSequenceParameterSet:
                // The record copies bytes 1 to 3 of the first sequence set, its profile,
                // compatibility flags and level, so they must exist.
                if (set.size() < 4) refuse();
                sequenceSets.push_back(&set);
                break;
            case h264::nalPictureParameterSet: pictureSets.push_back(&set); break;
            default: refuse();
        }
    }
    if (sequenceSets.empty() || pictureSets.empty() || sequenceSets.size() > 31 || pictureSets.size() > 255) refuse();

    const Bytes& first = *sequenceSets.front();
    ByteWriter record;
    record.u8(1).u8(first[1]).u8(first[2]).u8(first[3]);
    // The low two bits hold the length size minus one, so 3 stands for 4; the upper six are
    // reserved ones.
    record.u8(0xFC | 3);  // NAL lengths take 4 bytes
    // The count has only the low five bits, hence the limit of 31; one set gives 0xE1.
    record.u8(static_cast<std::uint8_t>(0xE0 | sequenceSets.size()));
    for (const auto* set : sequenceSets) record.blob16(*set);
    record.u8(static_cast<std::uint8_t>(pictureSets.size()));
    for (const auto* set : pictureSets) record.blob16(*set);

    auto format = std::make_shared<H264Format>();
    format->parameterSets = std::move(parameterSets);
    format->width = width;
    format->height = height;
    format->avcC = record.take();
    return format;
}

}  // namespace vel
