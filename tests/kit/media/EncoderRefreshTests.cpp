#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/encoding/H264Encoder.hpp"

#include "tests/support/PictureSimilarity.hpp"
#include "tests/support/TextLikeDetail.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vel {
namespace {

struct Decoded {
    bool keyframe = false;
    std::shared_ptr<const PixelBuffer> image;
};

// A screen goes still on a detailed page: the page, then the same picture
// twice, as the capture's refreshes hand it in. Whether or not a key frame
// falls on a repeat (the 10 s rule, or one asked for), the phone must end
// with the page sharp.
TEST(EncoderRefresh, ARepeatedPictureEndsSharpAlsoWhenAKeyFrameFallsOnARepeat) {
    struct Case {
        std::string name;
        std::array<std::int64_t, 3> times;    // the page, its first and its second repeat
        std::optional<std::size_t> askedOn;   // a key frame asked for before this picture
        std::optional<std::size_t> keyframe;  // the picture that is a key frame
    };
    const std::vector<Case> cases{
        {"no key frame", {1'000'000, 1'150'000, 1'300'000}, {}, {}},
        {"the 10 s rule on the first repeat", {9'900'000, 10'050'000, 10'200'000}, {}, 1},
        {"the 10 s rule on the second repeat", {9'800'000, 9'950'000, 10'100'000}, {}, 2},
        {"asked for on the first repeat", {1'000'000, 1'150'000, 1'300'000}, 1, 1},
        {"asked for on the second repeat", {1'000'000, 1'150'000, 1'300'000}, 2, 2},
    };
    constexpr int width = 640, height = 360;
    // A screen of small text, as the capture scales it down for the stream.
    const auto page = testing::textLikePicture(960, 540, width, height, 1);
    auto blank = PixelBuffer::make(PixelFormat::nv12, width, height);
    std::memset(blank->data(0), 235, std::size_t(blank->bytesPerRow(0)) * std::size_t(blank->rows(0)));
    std::memset(blank->data(1), 128, std::size_t(blank->bytesPerRow(1)) * std::size_t(blank->rows(1)));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The still-screen stream's own settings: a balanced stream on the LAN.
        H264Encoder encoder({width, height, 60, 3 * width * height});
        H264Decoder decoder;
        std::mutex mutex;
        std::vector<Decoded> decoded;
        bool keyframe = false;
        decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
            std::lock_guard lock(mutex);
            decoded.push_back({keyframe, std::move(image)});
        };
        encoder.setOnEncoded([&](H264Sample sample) {
            keyframe = sample.isKeyframe;
            decoder.decode(sample);
        });
        // The stream starts on a blank screen, refreshed as any still one.
        for (const std::int64_t time : {0, 150'000, 300'000}) {
            encoder.encode(blank, time);
            encoder.flush();
        }
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            if (c.askedOn == i) encoder.requestKeyframe();
            encoder.encode(page, c.times[i]);
            encoder.flush();
        }
        encoder.invalidate();

        std::lock_guard lock(mutex);
        ASSERT_EQ(decoded.size(), 6u);
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(decoded[i + 3].keyframe, c.keyframe == i) << "picture " << i;
        }
        const double first = testing::similarity(*page, *decoded[3].image);
        const double last = testing::similarity(*page, *decoded.back().image);
        EXPECT_LT(first, 0.98) << "the page itself comes out coarse";
        EXPECT_GE(last, 0.98);
    }
}

}  // namespace
}  // namespace vel
