// Input from the phone must reach the X server about as fast as a program
// that talks XTEST directly. Key press and release pairs through the
// injector run beside the same pairs sent raw (xcb_test_fake_input and a
// flush for each event) on the same private Xvfb, both timed until the
// server has handled the last one. Typing a mixed text of 200 characters
// (keymap characters, accents the keymap lacks, symbols, emoji) gives
// characters per second.
#include "bench/BenchLength.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/input/XTestInjector.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vel;
using vel::testing::benchLength;

namespace {

const int pairs = benchLength(10'000, 10);

testing::XvfbDisplay* display() {
    static auto server = testing::XvfbDisplay::start();
    return server.get();
}

void BM_KeyPairs_injector(benchmark::State& state) {
    if (!display()) return state.SkipWithError("no Xvfb");
    XTestInjector injector(display()->name());
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            injector.post(InputEvent::Key{MacKeyCode::a, true});
            injector.post(InputEvent::Key{MacKeyCode::a, false});
        }
        injector.waitUntilHandled();
    }
    state.counters["events/s"] = benchmark::Counter(2.0 * pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline: the same events straight onto a connection.
void BM_KeyPairs_rawXTest(benchmark::State& state) {
    if (!display()) return state.SkipWithError("no Xvfb");
    const auto connection = XcbConnection::open(display()->name());
    auto* c = connection->get();
    constexpr std::uint8_t keycode = 38;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
        }
        XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    state.counters["events/s"] = benchmark::Counter(2.0 * pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// 200 characters: mostly what the keymap has, some accents and symbols
// that borrow spare keys, and emoji.
const std::string& mixedText() {
    static const std::string text = [] {
        const std::string pieces[] = {"Hello, ", "w\xC3\xB6rld", "! ", "caf\xC3\xA9 ", "\xE2\x82\xAC" "5 ",
                                      "\xF0\x9F\x98\x80 ", "na\xC3\xAFve ", "\xC3\xB1" "and\xC3\xBA ", "(1+2)=3 ",
                                      "\xC3\x9F" "\xC3\xA7 "};
        std::string out;
        std::size_t characters = 0;
        for (std::size_t i = 0; characters < 200; ++i) {
            const auto& piece = pieces[i % std::size(pieces)];
            for (std::size_t at = 0; at < piece.size() && characters < 200; ++characters) {
                std::size_t length = 1;
                const auto lead = static_cast<unsigned char>(piece[at]);
                if (lead >= 0xF0) length = 4;
                else if (lead >= 0xE0) length = 3;
                else if (lead >= 0xC0) length = 2;
                out += piece.substr(at, length);
                at += length;
            }
        }
        return out;
    }();
    return text;
}

void BM_TypeMixedText_injector(benchmark::State& state) {
    if (!display()) return state.SkipWithError("no Xvfb");
    XTestInjector injector(display()->name());
    for (auto _ : state) {
        injector.post(InputEvent::Text{mixedText()});
        injector.waitUntilHandled();
    }
    state.counters["characters/s"] = benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_KeyPairs_injector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyPairs_rawXTest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeMixedText_injector)->Unit(benchmark::kMillisecond)->UseRealTime();
