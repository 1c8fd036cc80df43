#!/usr/bin/env python3
# Independent reference for the key-click synthesis, written from the written
# description of the clicks alone (not from the C++), to pin the first samples
# of each style. Python floats are IEEE doubles and math.sin/exp come from the
# C library, so each step is the same double operation the description names.
import math
import struct
import sys

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return (self.next() >> 11) * (2.0 ** -53)

    def signed(self):
        return 2.0 * self.uniform() - 1.0

    def jitter(self, a):
        return 1.0 + a * (2.0 * self.uniform() - 1.0)

    def phase(self):
        return 2.0 * math.pi * self.uniform()


def n(d, fs):
    return int(d * fs)  # truncation toward zero


def attack(t):
    return min(t / 0.001, 1.0)


def to_f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def clamp(v):
    return to_f32(min(max(v, -1.0), 1.0))


def key_number(variant, big, release):
    return 31 * variant + (8 if big else 1) + (101 if release else 0)


def synth(style, big, release, variant, fs):
    rng = SplitMix64(key_number(variant, big, release) * 40503)
    P = rng.jitter(0.04) * (0.7 if big else 1.0)
    if style == 'macbook':
        return macbook(rng, big, release, fs)
    if style in ('soft', 'pop', 'blip') and release:
        return []
    length = {'soft': 0.05, 'clacky': 0.04 if release else 0.07, 'pop': 0.05, 'blip': 0.03}[style]
    out = []
    for i in range(n(length, fs)):
        t = i / fs
        if style == 'soft':
            noise = rng.signed()
            s = 0.55 * math.sin(2 * math.pi * 150 * P * t) * math.exp(-t / 0.012) \
                + 0.25 * noise * math.exp(-t / 0.0015)
        elif style == 'clacky':
            noise = rng.signed()
            s = 0.45 * noise * math.exp(-t / 0.003) \
                + 0.3 * math.sin(2 * math.pi * 320 * P * t) * math.exp(-t / 0.02) \
                + 0.2 * math.sin(2 * math.pi * 2100 * P * t) * math.exp(-t / 0.01)
            if release:
                s = s * 0.45
        elif style == 'pop':
            noise = rng.signed()
            s = 0.6 * math.sin(2 * math.pi * P * (950 - 9000 * min(t, 0.06)) * t) * math.exp(-t / 0.01) \
                + 0.1 * noise * math.exp(-t / 0.001)
        else:  # blip
            sq = 0.3 if math.sin(2 * math.pi * 1200 * P * t) > 0 else -0.3
            s = sq * math.exp(-t / 0.008)
        out.append(clamp(s * attack(t)))
    return out


def burst(buf, rng, fs, k, f, Q, D, g):
    f = min(f, 0.45 * fs)
    w0 = 2 * math.pi * f / fs
    alpha = math.sin(w0) / (2 * Q)
    a0 = 1 + alpha
    b0, b1, b2 = alpha / a0, 0.0 / a0, -alpha / a0
    a1, a2 = -2 * math.cos(w0) / a0, (1 - alpha) / a0
    x1 = x2 = y1 = y2 = 0.0
    for i in range(k, len(buf)):
        x = rng.signed()
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, x
        y2, y1 = y1, y
        tau = (i - k) / fs
        buf[i] += g * y * math.exp(-tau / D)


def partial(buf, rng, fs, k, f, D, g):
    phi = rng.phase()
    for i in range(k, len(buf)):
        tau = (i - k) / fs
        buf[i] += g * math.sin(2 * math.pi * f * tau + phi) * math.exp(-tau / D)


def macbook(rng, big, release, fs):
    N = n(0.09 if big else 0.055, fs)
    buf = [0.0] * N
    J = rng.jitter
    if release:
        f = 4200 * J(0.08); D = 0.0007 * J(0.15); g = 0.55 * J(0.12)
        burst(buf, rng, fs, 0, f, 1.2, D, g)
        f = 2400 * J(0.05); D = 0.0022 * J(0.1)
        partial(buf, rng, fs, n(0.0004, fs), f, D, 0.1)
        f = 950 * J(0.05)
        partial(buf, rng, fs, n(0.0004, fs), f, 0.003, 0.05)
    elif big:
        f = 2600 * J(0.08); D = 0.0012 * J(0.15); g = 0.75 * J(0.1)
        burst(buf, rng, fs, 0, f, 0.9, D, g)
        k = n(0.0025 * J(0.2), fs); f = 1500 * J(0.08)
        burst(buf, rng, fs, k, f, 1.0, 0.0018, 0.55)
        f = 150 * J(0.05); D = 0.016 * J(0.1)
        partial(buf, rng, fs, n(0.0025, fs), f, D, 0.32)
        f = 420 * J(0.05)
        partial(buf, rng, fs, n(0.0025, fs), f, 0.008, 0.18)
        f = 1150 * J(0.05)
        partial(buf, rng, fs, n(0.0025, fs), f, 0.004, 0.08)
        k = n(0.009 * J(0.2), fs); g = 0.22 * J(0.2)
        burst(buf, rng, fs, k, 3000, 1.5, 0.0009, g)
    else:
        f = 3600 * J(0.08); D = 0.0008 * J(0.15); g = 0.85 * J(0.1)
        burst(buf, rng, fs, 0, f, 1.1, D, g)
        k = n(0.0019 * J(0.2), fs); f = 1900 * J(0.08); D = 0.0013 * J(0.15); g = 0.6 * J(0.1)
        burst(buf, rng, fs, k, f, 0.9, D, g)
        f = 2250 * J(0.05); D = 0.0026 * J(0.1)
        partial(buf, rng, fs, n(0.0019, fs), f, D, 0.1)
        f = 640 * J(0.05); D = 0.0055 * J(0.1)
        partial(buf, rng, fs, n(0.0019, fs), f, D, 0.12)
        f = 240 * J(0.05); D = 0.009 * J(0.1)
        partial(buf, rng, fs, n(0.0019, fs), f, D, 0.1)
    peak = max((abs(v) for v in buf), default=0.0)
    scale = 0.0 if peak == 0 else (0.38 if release else 0.7) / peak
    fade = int(N * 0.7)
    out = []
    for i in range(N):
        v = buf[i] * scale
        if i < 20:
            v *= i / 20
        if i > fade:
            v *= 1 - (i - fade) / (N - fade)
        out.append(clamp(v))
    return out


def float_literal(v):
    text = '%.9g' % v
    if '.' not in text and 'e' not in text:
        text += '.0'
    return text + 'f'


if __name__ == '__main__':
    # One line per click at 8 kHz, variant 3, as a C++ initialiser:
    # {style, big, release, length, {first 12 samples}, sum, sum of squares}
    fs = 8000.0
    for style in ('macbook', 'soft', 'clacky', 'pop', 'blip'):
        for big, release in ((False, False), (True, False), (False, True), (True, True)):
            s = synth(style, big, release, 3, fs)
            head = ', '.join(float_literal(v) for v in s[:12])
            print('{ClickStyle::%s, %s, %s, %d, {%s}, %.17g, %.17g},' % (
                style, str(big).lower(), str(release).lower(), len(s), head, math.fsum(s),
                math.fsum(v * v for v in s)))
