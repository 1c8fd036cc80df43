#include "kit/client/KeyClickSynth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

// Every click must come out the same on every phone, so the arithmetic below
// is written step by step in the order it is meant to run, and this file is
// built with -ffp-contract=off: a fused multiply-add would round differently.

namespace vel::KeyClickSynth {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double highestRate = 384000;

// The published SplitMix64, unchanged: each draw advances the state and
// returns the mixed state.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // [0, 1) from the top 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // [-1, 1): also the noise of one sample.
    double signedValue() { return 2.0 * uniform() - 1.0; }
    // 1 ± a.
    double jitter(double a) { return 1.0 + a * (2.0 * uniform() - 1.0); }
    double phase() { return 2.0 * pi * uniform(); }

private:
    std::uint64_t state_;
};

// Samples in `seconds`, truncated toward zero.
std::int64_t count(double seconds, double rate) {
    return static_cast<std::int64_t>(seconds * rate);
}

// A linear rise over the first millisecond, so no click starts with a step.
double attack(double t) {
    return std::min(t / 0.001, 1.0);
}

float clamped(double v) {
    return static_cast<float>(std::min(std::max(v, -1.0), 1.0));
}

// The styles that are one formula per sample: `term(t)` gives the sum of the
// style's terms (drawing that sample's noise itself), shaped by the attack.
template <typename Term>
std::vector<float> shaped(double seconds, double rate, Term term) {
    const auto n = count(seconds, rate);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        out.push_back(clamped(term(t) * attack(t)));
    }
    return out;
}

std::vector<float> soft(Draws& draws, double p, bool release, double rate) {
    if (release) return {};
    return shaped(0.05, rate, [&](double t) {
        const double noise = draws.signedValue();
        return 0.55 * std::sin(2.0 * pi * 150.0 * p * t) * std::exp(-t / 0.012) +
               0.25 * noise * std::exp(-t / 0.0015);
    });
}

std::vector<float> clacky(Draws& draws, double p, bool release, double rate) {
    // A release is the press, shorter and quieter; its own seed gives it
    // other noise and another pitch.
    const double level = release ? 0.45 : 1.0;
    return shaped(release ? 0.04 : 0.07, rate, [&](double t) {
        const double noise = draws.signedValue();
        const double sum = 0.45 * noise * std::exp(-t / 0.003) +
                           0.3 * std::sin(2.0 * pi * 320.0 * p * t) * std::exp(-t / 0.02) +
                           0.2 * std::sin(2.0 * pi * 2100.0 * p * t) * std::exp(-t / 0.01);
        return release ? sum * level : sum;
    });
}

std::vector<float> pop(Draws& draws, double p, bool release, double rate) {
    if (release) return {};
    return shaped(0.05, rate, [&](double t) {
        const double noise = draws.signedValue();
        // The falling frequency times t itself, not a running phase: that is
        // what gives the pop its chirp.
        const double frequency = 950.0 - 9000.0 * std::min(t, 0.06);
        return 0.6 * std::sin(2.0 * pi * p * frequency * t) * std::exp(-t / 0.01) +
               0.1 * noise * std::exp(-t / 0.001);
    });
}

std::vector<float> blip(double p, bool release, double rate) {
    if (release) return {};
    return shaped(0.03, rate, [&](double t) {
        const double square = std::sin(2.0 * pi * 1200.0 * p * t) > 0 ? 0.3 : -0.3;
        return square * std::exp(-t / 0.008);
    });
}

// The mechanical click: band-passed noise bursts and decaying sines summed in
// a buffer of doubles, then normalised.
class MacbookClick {
public:
    MacbookClick(Draws& draws, double rate, std::int64_t length)
        : draws_(draws), rate_(rate), buffer_(static_cast<std::size_t>(length), 0.0) {}

    double jitter(double a) { return draws_.jitter(a); }
    std::int64_t at(double seconds) const { return count(seconds, rate_); }

    // Noise through the constant 0 dB peak-gain band-pass biquad of the Audio
    // EQ Cookbook, direct form I, with its history zero at the start.
    void burst(std::int64_t start, double frequency, double q, double decay, double gain) {
        const double centre = std::min(frequency, 0.45 * rate_);
        const double w0 = 2.0 * pi * centre / rate_;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b1 = 0.0 / a0, b2 = -alpha / a0;
        const double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto i = start; i < length(); ++i) {
            const double x = draws_.signedValue();
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            const double tau = static_cast<double>(i - start) / rate_;
            buffer_[static_cast<std::size_t>(i)] += gain * y * std::exp(-tau / decay);
        }
    }

    // A decaying sine; its phase is drawn here, after the caller drew its
    // frequency and decay.
    void partial(std::int64_t start, double frequency, double decay, double gain) {
        const double phase = draws_.phase();
        for (auto i = start; i < length(); ++i) {
            const double tau = static_cast<double>(i - start) / rate_;
            buffer_[static_cast<std::size_t>(i)] += gain * std::sin(2.0 * pi * frequency * tau + phase) * std::exp(-tau / decay);
        }
    }

    std::vector<float> normalised(double loudest) const {
        double peak = 0;
        for (double v : buffer_) peak = std::max(peak, std::abs(v));
        const double scale = peak == 0 ? 0.0 : loudest / peak;
        const auto n = length();
        const auto fadeStart = static_cast<std::int64_t>(static_cast<double>(n) * 0.7);
        std::vector<float> out;
        out.reserve(buffer_.size());
        for (std::int64_t i = 0; i < n; ++i) {
            double v = buffer_[static_cast<std::size_t>(i)] * scale;
            // The fade-in counts samples, not time, whatever the rate.
            if (i < 20) v *= static_cast<double>(i) / 20.0;
            if (i > fadeStart)
                v *= 1.0 - static_cast<double>(i - fadeStart) / static_cast<double>(n - fadeStart);
            out.push_back(clamped(v));
        }
        return out;
    }

private:
    std::int64_t length() const { return static_cast<std::int64_t>(buffer_.size()); }

    Draws& draws_;
    double rate_;
    std::vector<double> buffer_;
};

// Each parameter is drawn into its own variable before the call that uses it:
// the order of the draws is part of the sound, and C++ leaves the order of
// evaluating a call's arguments open.
void bigPress(MacbookClick& c) {
    {
        const double f = 2600.0 * c.jitter(0.08);
        const double d = 0.0012 * c.jitter(0.15);
        const double g = 0.75 * c.jitter(0.1);
        c.burst(0, f, 0.9, d, g);
    }
    {
        const auto k = c.at(0.0025 * c.jitter(0.2));
        const double f = 1500.0 * c.jitter(0.08);
        c.burst(k, f, 1.0, 0.0018, 0.55);
    }
    {
        const double f = 150.0 * c.jitter(0.05);
        const double d = 0.016 * c.jitter(0.1);
        c.partial(c.at(0.0025), f, d, 0.32);
    }
    {
        const double f = 420.0 * c.jitter(0.05);
        c.partial(c.at(0.0025), f, 0.008, 0.18);
    }
    {
        const double f = 1150.0 * c.jitter(0.05);
        c.partial(c.at(0.0025), f, 0.004, 0.08);
    }
    {
        const auto k = c.at(0.009 * c.jitter(0.2));
        const double g = 0.22 * c.jitter(0.2);
        c.burst(k, 3000.0, 1.5, 0.0009, g);
    }
}

void press(MacbookClick& c) {
    {
        const double f = 3600.0 * c.jitter(0.08);
        const double d = 0.0008 * c.jitter(0.15);
        const double g = 0.85 * c.jitter(0.1);
        c.burst(0, f, 1.1, d, g);
    }
    {
        const auto k = c.at(0.0019 * c.jitter(0.2));
        const double f = 1900.0 * c.jitter(0.08);
        const double d = 0.0013 * c.jitter(0.15);
        const double g = 0.6 * c.jitter(0.1);
        c.burst(k, f, 0.9, d, g);
    }
    struct Sine {
        double frequency, decay, gain;
    };
    for (const Sine s : {Sine{2250.0, 0.0026, 0.1}, Sine{640.0, 0.0055, 0.12}, Sine{240.0, 0.009, 0.1}}) {
        const double f = s.frequency * c.jitter(0.05);
        const double d = s.decay * c.jitter(0.1);
        c.partial(c.at(0.0019), f, d, s.gain);
    }
}

void releaseClick(MacbookClick& c) {
    {
        const double f = 4200.0 * c.jitter(0.08);
        const double d = 0.0007 * c.jitter(0.15);
        const double g = 0.55 * c.jitter(0.12);
        c.burst(0, f, 1.2, d, g);
    }
    {
        const double f = 2400.0 * c.jitter(0.05);
        const double d = 0.0022 * c.jitter(0.1);
        c.partial(c.at(0.0004), f, d, 0.1);
    }
    {
        const double f = 950.0 * c.jitter(0.05);
        c.partial(c.at(0.0004), f, 0.003, 0.05);
    }
}

std::vector<float> macbook(Draws& draws, bool big, bool release, double rate) {
    const auto length = count(big ? 0.09 : 0.055, rate);
    if (length <= 0) return {};
    MacbookClick click(draws, rate, length);
    if (release)
        releaseClick(click);
    else if (big)
        bigPress(click);
    else
        press(click);
    return click.normalised(release ? 0.38 : 0.7);
}

}  // namespace

std::vector<float> samples(ClickStyle style, bool big, bool release, std::int64_t variant, double sampleRate) {
    if (variant < 0 || !std::isfinite(sampleRate) || sampleRate < 0 || sampleRate > highestRate) return {};
    // Every (variant, key kind) pair has its own key number, and so its own seed.
    std::int64_t keyNumber = 0;
    if (__builtin_mul_overflow(variant, std::int64_t{31}, &keyNumber) ||
        __builtin_add_overflow(keyNumber, std::int64_t{(big ? 8 : 1) + (release ? 101 : 0)}, &keyNumber))
        return {};
    Draws draws(static_cast<std::uint64_t>(keyNumber) * 40503u);

    // The first draw is the pitch, whatever the style; the mechanical click
    // takes it and leaves it unused so its later draws stay where they are.
    const double pitch = draws.jitter(0.04) * (big ? 0.7 : 1.0);
    switch (style) {
    case ClickStyle::macbook: return macbook(draws, big, release, sampleRate);
    case ClickStyle::soft: return soft(draws, pitch, release, sampleRate);
    case ClickStyle::clacky: return clacky(draws, pitch, release, sampleRate);
    case ClickStyle::pop: return pop(draws, pitch, release, sampleRate);
    case ClickStyle::blip: return blip(pitch, release, sampleRate);
    }
    return {};
}

}  // namespace vel::KeyClickSynth
