/*
 * Tests the click generator through its one entry point, samples(style, big, release, variant,
 * rate). The early tests cover block lengths, inputs that must give an empty block, and
 * repeatability. The next two rebuild the loudness envelope of macbook and blip and compare it
 * with the output. The last one compares blocks at 8 kHz with pinned figures, which also catches
 * changes that keep the length and loudness intact.
 */
#include "kit/client/KeyClickSynth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace vel;

namespace {

// One combination of key size and direction; the tests loop over all four in kinds.
struct Kind {
    bool big, release;
};
constexpr Kind kinds[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The styles that make a sound when a key comes up. For the others a release gives an empty block,
// so a style that gains a release sound must be added here or the counts below fail.
bool hasRelease(ClickStyle style) {
    return style == ClickStyle::macbook || style == ClickStyle::clacky;
}

// Labels a failed check, for example "... big release variant 3", since the loops would otherwise
// not show which combination broke.
std::string name(ClickStyle style, bool big, bool release, std::int64_t variant = 0) {
    return std::string(rawValue(style)) + (big ? " big" : "") + (release ? " release" : "") + " variant " +
           std::to_string(variant);
}

TEST(KeyClickSynth, lengthsAt48kHz) {
    struct Case {
        ClickStyle style;
        bool big, release;
        std::size_t length;
    };
    // Lengths are duration times rate: 2400 samples at 48000 are 50 ms and 4320 are 90 ms. For
    // macbook the size of the key sets the length and the direction does not; for clacky it is the
    // other way round, 3360 down and 1920 up.
    const Case cases[] = {
        {ClickStyle::soft, false, false, 2400},   {ClickStyle::soft, true, false, 2400},
        {ClickStyle::pop, false, false, 2400},    {ClickStyle::clacky, false, false, 3360},
        {ClickStyle::clacky, true, false, 3360},  {ClickStyle::clacky, false, true, 1920},
        {ClickStyle::clacky, true, true, 1920},   {ClickStyle::blip, false, false, 1440},
        {ClickStyle::macbook, true, false, 4320}, {ClickStyle::macbook, false, false, 2640},
        {ClickStyle::macbook, true, true, 4320},  {ClickStyle::macbook, false, true, 2640},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyClickSynth::samples(c.style, c.big, c.release, 0, 48000).size(), c.length)
            << name(c.style, c.big, c.release);
}

TEST(KeyClickSynth, emptyWhereThereIsNoSoundOrNoDomain) {
    for (auto style : {ClickStyle::soft, ClickStyle::pop, ClickStyle::blip})
        for (bool big : {false, true}) EXPECT_TRUE(KeyClickSynth::samples(style, big, true, 2, 48000).empty());
    // NAN fails every ordered comparison, so a plain "too low or too high" test would let it
    // through. 384000.5 lies just above the highest rate served. At 2.0 even the 90 ms click would
    // cover only 0.18 of a sample.
    const double badRates[] = {0, -48000, NAN, INFINITY, -INFINITY, 384000.5, 1e300, 2.0};
    // The third value is the smallest variant whose product with 31 no longer fits in 64 bits; the
    // limits of the type stand on either side of it.
    const std::int64_t badVariants[] = {-1, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max() / 31 + 1,
                                        std::numeric_limits<std::int64_t>::max()};
    for (auto style : allClickStyles) {
        for (const auto& k : kinds) {
            for (double rate : badRates)
                EXPECT_TRUE(KeyClickSynth::samples(style, k.big, k.release, 0, rate).empty())
                    << name(style, k.big, k.release) << " at " << rate;
            for (auto variant : badVariants)
                EXPECT_TRUE(KeyClickSynth::samples(style, k.big, k.release, variant, 48000).empty())
                    << name(style, k.big, k.release, variant);
        }
        // The fastest output rate is still served, and the largest variant whose key number fits.
        EXPECT_FALSE(KeyClickSynth::samples(style, true, false, 0, 384000).empty());
        // Taking 109 off before dividing by 31 leaves room to multiply the variant by 31 and still
        // add 109 without overflow.
        EXPECT_FALSE(KeyClickSynth::samples(style, false, false, (std::numeric_limits<std::int64_t>::max() - 109) / 31,
                                            48000)
                         .empty());
    }
}

TEST(KeyClickSynth, everyKeyKindAndVariantSoundsItsOwnAndAlwaysTheSame) {
    for (auto style : allClickStyles) {
        // Holds whole blocks, so two combinations that come out sample for sample alike collapse
        // into one entry and the size falls behind made.
        std::set<std::vector<float>> distinct;
        std::size_t made = 0;
        for (std::int64_t variant = 0; variant < KeyClickSynth::variants; ++variant) {
            for (const auto& k : kinds) {
                const auto first = KeyClickSynth::samples(style, k.big, k.release, variant, 48000);
                // Asking twice in a row shows that no random state carries over from one call to
                // the next.
                EXPECT_EQ(KeyClickSynth::samples(style, k.big, k.release, variant, 48000), first);
                // Silent releases leave here, after the repeat check. Their empty blocks would
                // otherwise fail the next assertion.
                if (k.release && !hasRelease(style)) continue;
                ASSERT_FALSE(first.empty()) << name(style, k.big, k.release, variant);
                // Starting from zero avoids a jump at the onset. A negative zero passes too,
                // because it compares equal to 0.0f.
                EXPECT_EQ(first[0], 0.0f) << name(style, k.big, k.release, variant);
                // Written as a condition that must hold, so a NaN sample fails it as well.
                for (float v : first) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << name(style, k.big, k.release, variant);
                distinct.insert(first);
                ++made;
            }
        }
        // Six variants times four kinds give 24; a style without release sounds has only the two
        // presses, which gives 12.
        EXPECT_EQ(made, hasRelease(style) ? 24u : 12u);
        EXPECT_EQ(distinct.size(), made) << rawValue(style);
    }
}

// The level is reached before the fades are applied, so a peak inside a fade comes out quieter.
// The test divides each sample by its expected fade to recover the level: the small release pinned
// below has 0.095 at sample 5, where the fade is 5/20, and 0.095 / 0.25 = 0.38.
TEST(KeyClickSynth, macbookPeaksAtItsLevelOutsideTheFades) {
    bool reachedExactly[2] = {false, false};
    for (std::int64_t variant = 0; variant < KeyClickSynth::variants; ++variant) {
        for (const auto& k : kinds) {
            for (double rate : {48000.0, 44100.0, 8000.0}) {
                const auto s = KeyClickSynth::samples(ClickStyle::macbook, k.big, k.release, variant, rate);
                const float level = k.release ? 0.38f : 0.7f;
                const auto n = s.size();
                // The fade-out covers the last 30 percent. With 440 samples it starts at 308, and
                // at sample 374 the factor is 1 - 66/132 = 0.5.
                const auto fadeStart = static_cast<std::size_t>(static_cast<double>(n) * 0.7);
                float loudest = 0;
                double unfaded = 0;  // the loudest sample with its fade taken back out
                // Sample 0 is skipped because its fade factor is zero and nothing can be recovered
                // from it.
                for (std::size_t i = 1; i < n; ++i) {
                    double fade = 1;
                    // This and the next step multiply into the same factor, so a sample inside
                    // both fades would be handled correctly too.
                    if (i < 20) fade *= static_cast<double>(i) / 20;
                    if (i > fadeStart)
                        fade *= 1 - static_cast<double>(i - fadeStart) / static_cast<double>(n - fadeStart);
                    loudest = std::max(loudest, std::abs(s[i]));
                    if (fade > 0) unfaded = std::max(unfaded, std::abs(s[i]) / fade);
                }
                EXPECT_LE(loudest, level) << name(ClickStyle::macbook, k.big, k.release, variant);
                // The tolerance covers float rounding, which the division by a small fade factor
                // enlarges.
                EXPECT_NEAR(unfaded, level, 1e-6) << name(ClickStyle::macbook, k.big, k.release, variant);
                // Exact equality is possible only where the peak falls outside both fades, so it
                // is collected over the whole loop and demanded once for presses and once for
                // releases.
                if (loudest == level) reachedExactly[k.release] = true;
            }
        }
    }
    EXPECT_TRUE(reachedExactly[0]);
    EXPECT_TRUE(reachedExactly[1]);
}

// A square wave changes only its sign, so the absolute value of each sample must equal the
// envelope, whatever the pitch, variant or key size.
TEST(KeyClickSynth, blipIsADecayingSquareWave) {
    for (double rate : {48000.0, 22050.0, 8000.0}) {
        for (std::int64_t variant : {0, 5}) {
            for (bool big : {false, true}) {
                const auto s = KeyClickSynth::samples(ClickStyle::blip, big, false, variant, rate);
                bool positive = false, negative = false;
                for (std::size_t i = 0; i < s.size(); ++i) {
                    const double t = static_cast<double>(i) / rate;
                    // A 1 ms linear rise times an exponential decay with a time constant of 8 ms.
                    // At 8 kHz sample 1 has t = 0.000125, which gives 0.3 * 0.9845 * 0.125 =
                    // 0.0369, the value pinned for blip below.
                    const double envelope = 0.3 * std::exp(-t / 0.008) * std::min(t / 0.001, 1.0);
                    EXPECT_FLOAT_EQ(std::abs(s[i]), static_cast<float>(envelope)) << i << " at " << rate;
                    // Strict comparisons keep the zero at the start from counting as either sign.
                    // Without these flags a block that never changed sign would pass the envelope
                    // check.
                    positive |= s[i] > 0;
                    negative |= s[i] < 0;
                }
                EXPECT_TRUE(positive && negative);
            }
        }
    }
}

// The first samples of every click at 8 kHz (where the band-pass centre is
// held below 0.45 of the rate), variant 3, with the sum and the sum of squares
// of the whole block. They come from an independent Python program written
// from the description of the clicks, not from this code
// (click_reference.py beside this file, run once); only figures like these
// catch a random draw taken out of its order.
struct Pinned {
    // A silent combination is pinned with length 0, an empty first and zero sums, so it goes
    // through the same checks as the rest.
    ClickStyle style;
    bool big, release;
    std::size_t length;
    std::vector<float> first;
    double sum, sumOfSquares;
};
// Five styles times four kinds, all for variant 3. Both sums are needed: the two blip presses
// share the same sum of squares, as their envelopes match, and differ in the plain sum because
// their signs flip at other samples.
const Pinned pinned[] = {
    {ClickStyle::macbook, false, false, 440, {0.0f, -0.004831912f, 0.00311740069f, 0.0131576257f, -0.02736843f, 0.0503247455f, -0.0664325431f, 0.0347603932f, -0.0133884242f, 0.0289644394f, 0.00366832525f, -0.0466103479f}, -0.83157093175719865, 2.0191276180516544},
    {ClickStyle::macbook, true, false, 720, {-0.0f, -0.00795058068f, 0.00630320329f, 0.0585554764f, -0.0610977896f, -0.0184846353f, 0.0509211235f, -0.00955293793f, 0.0656004474f, -0.0490373336f, -0.0236908216f, -0.0203250628f}, -0.78258420171869147, 6.8906727826974707},
    {ClickStyle::macbook, false, true, 440, {-0.0f, 0.0135879247f, -0.0368241332f, 0.00911078136f, 0.0125530018f, 0.0949999988f, -0.0558546782f, 0.0330553614f, 0.0702445656f, -0.169737101f, -0.024954794f, 0.0331336856f}, 0.019286471196824927, 0.18163171137184092},
    {ClickStyle::macbook, true, true, 720, {-0.0f, 0.0124593358f, -0.0261230674f, 0.057f, -0.0609628074f, -0.0422145687f, 0.022473678f, 0.00712650456f, -0.0402379818f, 0.044867672f, 0.121235907f, -0.0826433524f}, -0.0091651103446893888, 0.11762061367154822},
    {ClickStyle::soft, false, false, 400, {0.0f, 0.027099546f, 0.0363987759f, 0.074965775f, 0.0779605731f, 0.115410559f, 0.271326631f, 0.25901565f, 0.505919218f, 0.357886225f, 0.370355457f, 0.379655212f}, 3.9525450012442889, 6.9691688039360695},
    {ClickStyle::soft, true, false, 400, {0.0f, 0.0140119186f, -0.00880965125f, 0.0187624041f, -0.000138393618f, 0.0483795255f, 0.280453771f, 0.142097712f, 0.288170516f, 0.254153937f, 0.398996055f, 0.465960056f}, 6.1130418299944722, 7.1007816859088733},
    {ClickStyle::soft, false, true, 0, {}, 0, 0},
    {ClickStyle::soft, true, true, 0, {}, 0, 0},
    {ClickStyle::clacky, false, false, 560, {0.0f, 0.069798179f, 0.0392376855f, 0.0170999635f, 0.0605329089f, 0.1402172f, 0.212060407f, -0.0590737015f, 0.598770738f, 0.168641314f, -0.171460897f, -0.281246364f}, 0.099256768240593374, 4.789198151296195},
    {ClickStyle::clacky, true, false, 560, {0.0f, 0.0446415953f, 0.00385124213f, -0.0201468579f, -0.176966295f, -0.111724794f, 0.478476137f, 0.163850933f, 0.325710893f, -0.024177067f, 0.225218594f, 0.474588573f}, 1.246756158034259, 4.7698180395983609},
    {ClickStyle::clacky, false, true, 320, {-0.0f, 0.0328401476f, 0.0458039008f, -0.0322763622f, 0.142773315f, 0.0519539975f, 0.103946537f, -0.0223038904f, 0.286334515f, 0.255503178f, 0.14071773f, 0.10714218f}, 0.47462620054284343, 0.99359521307396415},
    {ClickStyle::clacky, true, true, 320, {-0.0f, 0.0058916444f, 0.0348651335f, -0.0442407764f, 0.0500243008f, -0.0383650213f, 0.101168633f, 0.0896563902f, 0.127254397f, -0.0536498092f, 0.138954878f, 0.226305172f}, 0.10971771802724106, 0.9180011325136892},
    {ClickStyle::pop, false, false, 400, {0.0f, 0.0572616309f, 0.147568673f, 0.175790876f, 0.0413502343f, -0.201399222f, -0.391886204f, -0.45814532f, -0.19177939f, 0.141340241f, 0.431743801f, 0.491215646f}, -0.1395129868760705, 6.2831597652211482},
    {ClickStyle::pop, true, false, 400, {0.0f, 0.0391868241f, 0.112807132f, 0.206225544f, 0.229341954f, 0.180237755f, 0.0832215101f, -0.204663306f, -0.419805497f, -0.546145737f, -0.495429248f, -0.34687537f}, -0.35384408634126885, 6.3196143184902622},
    {ClickStyle::pop, false, true, 0, {}, 0, 0},
    {ClickStyle::pop, true, true, 0, {}, 0, 0},
    {ClickStyle::blip, false, false, 240, {-0.0f, 0.0369186178f, 0.0726924911f, 0.107348248f, -0.140911967f, -0.173409149f, -0.20486483f, 0.235303476f, 0.26474908f, 0.260644525f, 0.256603599f, -0.252625316f}, 0.033179924357682467, 2.4419919760338811},
    {ClickStyle::blip, true, false, 240, {-0.0f, 0.0369186178f, 0.0726924911f, 0.107348248f, 0.140911967f, -0.173409149f, -0.20486483f, -0.235303476f, -0.26474908f, -0.260644525f, 0.256603599f, 0.252625316f}, -0.040723512414842844, 2.4419919760338811},
    {ClickStyle::blip, false, true, 0, {}, 0, 0},
    {ClickStyle::blip, true, true, 0, {}, 0, 0},
};

TEST(KeyClickSynth, matchesTheIndependentReferenceAt8kHz) {
    for (const auto& p : pinned) {
        const auto s = KeyClickSynth::samples(p.style, p.big, p.release, 3, 8000);
        const auto what = name(p.style, p.big, p.release, 3);
        // Stops the test on a wrong length, because the loop below indexes s by the size of
        // p.first.
        ASSERT_EQ(s.size(), p.length) << what;
        for (std::size_t i = 0; i < p.first.size(); ++i) EXPECT_FLOAT_EQ(s[i], p.first[i]) << what << " sample " << i;
        double sum = 0, squares = 0;
        for (float v : s) {
            sum += v;
            // The cast makes the product a double; multiplied as floats it would be rounded before
            // it is added.
            squares += static_cast<double>(v) * v;
        }
        EXPECT_NEAR(sum, p.sum, 1e-5) << what;
        EXPECT_NEAR(squares, p.sumOfSquares, 1e-5) << what;
    }
}

}  // namespace
