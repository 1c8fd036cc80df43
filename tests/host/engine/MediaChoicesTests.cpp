/*
 * Checks the arithmetic that turns a phone's request and a list of displays into the display,
 * frame rate, picture size, bitrate and send limit of a stream. A test takes a plain request from
 * phone(), changes a field or two, and compares the answer with a number worked out beforehand. No
 * engine, screen or encoder takes part, so nothing carries over between tests and their order does
 * not matter. The larger tests loop over a table of cases and print the case's name on failure,
 * since one check serves the whole table.
 */
#include "host/engine/streaming/MediaChoices.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// Size and bounds are the same whatever the id, so displays made here differ only by id, name,
// refresh rate and main flag.
ListedDisplay display(std::uint32_t id, double refresh, bool isMain = false) {
    return {{id, "Display " + std::to_string(id), 1512, 982, isMain}, {0, 0, 1512, 982}, refresh};
}

// A portrait request whose long side is 2532. It sets no cap, frame rate, zoom or display, so a
// test that depends on one of these sets it after the call.
ClientInfo phone(PathKind path = PathKind::lan, StreamQuality quality = StreamQuality::automatic) {
    ClientInfo info;
    info.deviceName = "Phone";
    info.viewportWidth = 1170;
    info.viewportHeight = 2532;
    info.path = path;
    info.quality = quality;
    return info;
}

}  // namespace

TEST(MediaChoices, displayToShare) {
    MediaChoices one{false, {display(1, 60, true)}, std::nullopt};
    MediaChoices two{false, {display(1, 60, true), display(7, 60)}, std::nullopt};
    MediaChoices pattern{true, two.displays, std::nullopt};
    const auto asking = [](std::optional<std::uint32_t> id) {
        auto info = phone();
        info.displayID = id;
        return info;
    };
    // A reserved id for all displays together. It comes back unchanged only where there is more
    // than one display to show.
    const std::uint32_t all = DisplayDescriptor::allDisplays;
    EXPECT_EQ(two.displayToShare(asking(std::nullopt)), std::nullopt);
    EXPECT_EQ(two.displayToShare(asking(7)), 7u);
    EXPECT_EQ(two.displayToShare(asking(9)), std::nullopt);  // gone: the main display
    EXPECT_EQ(two.displayToShare(asking(all)), all);
    EXPECT_EQ(one.displayToShare(asking(all)), std::nullopt);  // all of one display is that display
    // The test pattern takes the place of the screen, so id 7 is not honoured although the list
    // holds it.
    EXPECT_EQ(pattern.displayToShare(asking(7)), std::nullopt);
}

TEST(MediaChoices, lowestRefreshRate) {
    MediaChoices choices{false, {display(1, 59.5, true), display(2, 47.5), display(3, 0), display(4, 120)}, {}};
    EXPECT_EQ(choices.lowestRefreshRate(std::nullopt), 60);  // the main display, rounded half away from zero
    EXPECT_EQ(choices.lowestRefreshRate(2u), 48);
    EXPECT_EQ(choices.lowestRefreshRate(3u), 60);  // no mode: taken as 60
    EXPECT_EQ(choices.lowestRefreshRate(4u), 120);
    EXPECT_EQ(choices.lowestRefreshRate(9u), 60);  // not listed
    // The lowest of 60, 48, 60 and 120. The display with no mode enters as 60, so it cannot pull
    // the result down to 0.
    EXPECT_EQ(choices.lowestRefreshRate(DisplayDescriptor::allDisplays), 48);
    EXPECT_EQ((MediaChoices{false, {}, {}}).lowestRefreshRate(std::nullopt), 60);
    // With the test pattern the listed display's 24 Hz does not count.
    EXPECT_EQ((MediaChoices{true, {display(1, 24, true)}, {}}).lowestRefreshRate(std::nullopt), 60);
}

TEST(MediaChoices, frameRate) {
    // The cases hold references to these two, so both must stay in scope until the loop has ended.
    const MediaChoices fast{false, {display(1, 120, true)}, std::nullopt};
    const MediaChoices plain{false, {display(1, 60, true)}, std::nullopt};
    struct Case {
        const char* name;
        const MediaChoices& choices;
        std::function<void(ClientInfo&)> change;
        std::int64_t fps;
    };
    // In these cases the lowest limit wins: refresh rate, cap and chosen rate, and for auto also
    // quality, power and path. With 120 Hz and a cap of 120, auto gives 120, but balanced or the
    // relay brings it to 60 and low power to 30. A cap of 24 still gives 30, so the result does
    // not follow a cap below that step.
    const Case cases[] = {
        {"auto, cap 120, 120 Hz", fast, [](ClientInfo& i) { i.maxFPS = 120; }, 120},
        {"auto, no cap counts as 60", fast, [](ClientInfo&) {}, 60},
        {"auto, low power", fast, [](ClientInfo& i) { i.maxFPS = 120, i.lowPower = true; }, 30},
        {"auto, low quality", fast, [](ClientInfo& i) { i.maxFPS = 120, i.quality = StreamQuality::low; }, 30},
        {"auto, balanced", fast, [](ClientInfo& i) { i.maxFPS = 120, i.quality = StreamQuality::balanced; }, 60},
        {"auto over the relay", fast, [](ClientInfo& i) { i.maxFPS = 120, i.path = PathKind::relay; }, 60},
        {"auto, 60 Hz", plain, [](ClientInfo& i) { i.maxFPS = 120; }, 60},
        {"fps120 on 60 Hz", plain, [](ClientInfo& i) { i.maxFPS = 120, i.frameRate = FrameRate::fps120; }, 60},
        {"fps120 on 120 Hz", fast, [](ClientInfo& i) { i.maxFPS = 120, i.frameRate = FrameRate::fps120; }, 120},
        {"fps60 with cap 24", fast, [](ClientInfo& i) { i.maxFPS = 24, i.frameRate = FrameRate::fps60; }, 30},
        {"fps60 on 120 Hz", fast, [](ClientInfo& i) { i.maxFPS = 120, i.frameRate = FrameRate::fps60; }, 60},
        {"fps30", fast, [](ClientInfo& i) { i.maxFPS = 120, i.frameRate = FrameRate::fps30; }, 30},
    };
    for (const auto& c : cases) {
        auto info = phone();
        c.change(info);
        EXPECT_EQ(c.choices.frameRate(info), c.fps) << c.name;
    }
    // Without a display of its own choosing, the one being shared decides.
    const MediaChoices second{false, {display(1, 60, true), display(2, 120)}, 2u};
    auto info = phone();
    info.maxFPS = 120;
    // The request names no display and display 2 is the one being shared, so its 120 Hz counts and
    // not the main display's 60.
    EXPECT_EQ(second.frameRate(info), 120);
}

TEST(MediaChoices, streamSize) {
    const MediaChoices one{false, {display(1, 60, true)}, std::nullopt};
    const MediaChoices two{false, {display(1, 60, true), display(2, 60)}, std::nullopt};
    struct Case {
        const char* name;
        const MediaChoices& choices;
        std::function<void(ClientInfo&)> change;
        Size size;
    };
    // Zoom 2 asks for 2 x 2532 = 5064 on the long side, more than the 4096 allowed at home. Both
    // sides therefore grow by 4096 / 2532, about 1.62, to roughly 1893 x 4096.
    const double zoomedLan = 4096.0 / 2532;
    // The long side is brought to the limit and the short side follows by the same factor, so the
    // proportions stay. Low turns 1170 x 2532 into about 591.5 x 1280, and landscape gives the
    // same numbers swapped. Sizes stay fractional at this step. Without zoom a limit only shrinks,
    // so 1 x 1 is left alone, and 0 x 0 stays 0 x 0.
    const Case cases[] = {
        {"high: the viewport itself", one, [](ClientInfo& i) { i.quality = StreamQuality::high; }, {1170, 2532}},
        {"balanced: 1920 long", one, [](ClientInfo& i) { i.quality = StreamQuality::balanced; },
         {1170 * 1920.0 / 2532, 1920}},
        {"low: 1280 long", one, [](ClientInfo& i) { i.quality = StreamQuality::low; }, {1170 * 1280.0 / 2532, 1280}},
        {"auto away: 1600 long", one, [](ClientInfo& i) { i.path = PathKind::internet; },
         {1170 * 1600.0 / 2532, 1600}},
        {"all displays away: 2400 long", two,
         [](ClientInfo& i) { i.path = PathKind::internet, i.displayID = DisplayDescriptor::allDisplays; },
         {1170 * 2400.0 / 2532, 2400}},
        {"landscape: the width is the long side", one,
         [](ClientInfo& i) { i.viewportWidth = 2532, i.viewportHeight = 1170, i.quality = StreamQuality::low; },
         {1280, 1170 * 1280.0 / 2532}},
        {"zoom 2 at home: up to 4096", one, [](ClientInfo& i) { i.quality = StreamQuality::high, i.zoom = 2; },
         {1170 * zoomedLan, 2532 * zoomedLan}},
        {"zoom 8 counts as 4, away: up to 2560", one,
         [](ClientInfo& i) { i.path = PathKind::internet, i.zoom = 8; }, {1170 * 2560.0 / 2532, 2560}},
        {"zoom below 1 changes nothing", one, [](ClientInfo& i) { i.quality = StreamQuality::high, i.zoom = 0.5; },
         {1170, 2532}},
        {"a tiny viewport is not divided by", one, [](ClientInfo& i) { i.viewportWidth = 1, i.viewportHeight = 1; },
         {1, 1}},
        {"an empty viewport", one, [](ClientInfo& i) { i.viewportWidth = 0, i.viewportHeight = 0; }, {0, 0}},
    };
    for (const auto& c : cases) {
        auto info = phone();
        c.change(info);
        const auto size = c.choices.streamSize(info);
        // The expected sizes are quotients of doubles, and multiplying and dividing in another
        // order can change the last bits.
        EXPECT_NEAR(size.width, c.size.width, 1e-9) << c.name;
        EXPECT_NEAR(size.height, c.size.height, 1e-9) << c.name;
    }
}

TEST(MediaChoices, bitrate) {
    struct Case {
        const char* name;
        PathKind path;
        StreamQuality quality;
        double width, height;
        std::int64_t fps;
        std::int64_t bitrate;
    };
    // The rate grows with pixels and frames, then is held between a floor of 1,500,000 and a cap.
    // Balanced 1080p at 60 is 2,073,600 pixels x 3 bits = 6,220,800; at 120 it is 4.5 bits, half
    // as much again and not double. Auto at home comes to 4 bits a pixel (867,008 x 4 =
    // 3,468,032), low at 60 to 1.4. The cap is 8,000,000 away and 30,000,000 at home, and an empty
    // picture still gets the floor.
    const Case cases[] = {
        {"1080p balanced 60 at home", PathKind::lan, StreamQuality::balanced, 1920, 1080, 60, 6'220'800},
        {"1080p balanced 120 at home", PathKind::lan, StreamQuality::balanced, 1920, 1080, 120, 9'331'200},
        {"small low 30: the floor", PathKind::lan, StreamQuality::low, 640, 360, 30, 1'500'000},
        {"high 120 away: the cap", PathKind::internet, StreamQuality::high, 2560, 1600, 120, 8'000'000},
        {"high 120 at home: the home cap", PathKind::lan, StreamQuality::high, 3840, 2160, 120, 30'000'000},
        {"auto at home", PathKind::lan, StreamQuality::automatic, 1178, 736, 60, 3'468'032},
        {"auto away, 30 fps", PathKind::relay, StreamQuality::automatic, 1920, 1200, 30, 3'225'600},
        {"low at 60", PathKind::lan, StreamQuality::low, 1280, 1280, 60, 2'293'760},
        {"nothing at all", PathKind::lan, StreamQuality::high, 0, 0, 60, 1'500'000},
    };
    for (const auto& c : cases) {
        auto info = phone(c.path, c.quality);
        EXPECT_EQ(MediaChoices::bitrate(info, c.width, c.height, c.fps), c.bitrate) << c.name;
    }
}

TEST(MediaChoices, videoBytesInFlightLimit) {
    auto home = phone(PathKind::lan);
    auto away = phone(PathKind::internet);
    // The larger limit needs a lan path on both counts: the first argument, and the phone's own
    // statement if there is one. Without a request the first argument decides alone. The other
    // mixes tried here get 700,000.
    EXPECT_EQ(MediaChoices::videoBytesInFlightLimit(PathKind::lan, home), 2'000'000);
    EXPECT_EQ(MediaChoices::videoBytesInFlightLimit(PathKind::lan, std::nullopt), 2'000'000);
    // A phone on the home network that came in through the router says so.
    EXPECT_EQ(MediaChoices::videoBytesInFlightLimit(PathKind::lan, away), 700'000);
    EXPECT_EQ(MediaChoices::videoBytesInFlightLimit(PathKind::relay, home), 700'000);
    EXPECT_EQ(MediaChoices::videoBytesInFlightLimit(PathKind::internet, std::nullopt), 700'000);
}
