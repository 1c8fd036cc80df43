// Whatever the phone's engines send while the demo desktop shows, and
// whatever size the owner lays it out at, the desktop keeps its shape: two
// windows, a known front window and desktop, the pointer on the canvas, the
// text within its length, the levels within range and a change counter that
// never falls.
//
// Input: a first byte whose low bit starts in code mode, then records
// [op][arguments]: 0 an event payload [length u8][bytes] for
// InputEvent::decode; 1 a resize [width u16][height u16] (big-endian);
// 2 opening an app [index u8]; 3 time passing [u8] x 0.01 s; 4 code mode
// flipped; 5 the screen set [i8]; 6 the text event [count u8][length
// u8][bytes] repeated count + 1 times.
#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/demo/DemoDesktop.hpp"
#include "kit/base/ByteReader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace vel;

namespace {

const std::array<std::string, 10> appIDs{
    "velmora.demo.writer", "velmora.demo.weather",  "velmora.demo.chat",     "velmora.demo.gallery",
    "velmora.demo.music",  "velmora.demo.settings", "velmora.demo.terminal", "velmora.demo.code",
    "velmora.demo.other",  "",
};

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkShape(const DemoDesktop& desktop, std::int64_t& lastRevision) {
    const auto s = desktop.snapshot();
    check(s.windows.size() == 2);
    check(s.front == 0 || s.front == 1);
    check(s.space == 0 || s.space == 1);
    check(!s.dragging || s.dragging->window == 0 || s.dragging->window == 1);
    check(s.pointer.x >= 0 && s.pointer.x <= s.logicalWidth - 1);
    check(s.pointer.y >= 0 && s.pointer.y <= 899);
    check(s.text.size() <= 4000 || graphemeCount(s.text) <= 4000);  // a character takes a byte at least
    check(s.volume >= 0 && s.volume <= 1);
    check(s.brightness >= 0.1 && s.brightness <= 1);
    check(s.revision >= lastRevision);
    lastRevision = s.revision;
    (void)desktop.isAnimating();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool savedCodeMode = DemoDesktop::codeMode;
    DemoDesktop::codeMode = (data[0] & 1) != 0;
    double clock = 0;
    DemoDesktop desktop;
    desktop.now = [&clock] { return clock; };
    std::int64_t revision = 0;
    checkShape(desktop, revision);

    std::size_t at = 1;
    const auto byte = [&]() -> std::optional<std::uint8_t> {
        if (at >= size) return std::nullopt;
        return data[at++];
    };
    while (at < size) {
        const auto op = *byte() % 7;
        if (op == 0 || op == 6) {
            const auto count = op == 6 ? byte() : std::optional<std::uint8_t>(0);
            const auto length = byte();
            if (!count || !length) break;
            const std::size_t take = std::min<std::size_t>(*length, size - at);
            const ByteSpan payload(data + at, take);
            at += take;
            if (op == 0) {
                try {
                    desktop.handle(InputEvent::decode(payload));
                } catch (const InputEvent::DecodeError&) {
                } catch (const ByteReader::Failure&) {
                }
            } else {
                // As the wire gives it: valid UTF-8.
                const std::string unit = decodeUTF8Lossy(payload);
                std::string text;
                for (int i = 0; i <= *count; ++i) text += unit;
                desktop.handle(InputEvent::Text{text});
            }
        } else if (op == 1) {
            const auto w1 = byte(), w2 = byte(), h1 = byte(), h2 = byte();
            if (!h2) break;
            desktop.resize({static_cast<double>((*w1 << 8) | *w2), static_cast<double>((*h1 << 8) | *h2)});
        } else if (op == 2) {
            const auto index = byte();
            if (!index) break;
            desktop.openApp(appIDs[*index % appIDs.size()]);
        } else if (op == 3) {
            const auto ticks = byte();
            if (!ticks) break;
            clock += 0.01 * *ticks;
        } else if (op == 4) {
            DemoDesktop::codeMode = !DemoDesktop::codeMode;
        } else {
            const auto screen = byte();
            if (!screen) break;
            desktop.screen = static_cast<std::int8_t>(*screen);
        }
        checkShape(desktop, revision);
    }
    DemoDesktop::codeMode = savedCodeMode;
    return 0;
}
