/*
 * Routes every input event into one `State` value and raises its revision when something to be
 * drawn may have changed. `handle` tracks the held modifiers itself, lets a press or typed text
 * wake a locked desktop, and passes the rest to the key, typing and pointer methods. Pointer,
 * window frames and hit tests share the same canvas units, so a new pixel size has to run `layout`
 * again. Effects store only their start, which `isAnimating` compares with `time()`.
 */
#include "kit/demo/DemoDesktop.hpp"

#include "kit/base/VelText.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <variant>

namespace vel {
namespace {

constexpr double canvasHeight = 900;
// A dragged window's top never goes under the menu bar.
constexpr double menuBarBottom = 28;
// A press less than this far below a window's top starts a drag; a lower one only brings the
// window to the front.
constexpr double titleBarHeight = 30;

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Inherits every lambda's call operator, so `std::visit` picks the branch by the event's type; an
// alternative that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

DemoDesktop::DemoDesktop() : now(monotonicSeconds), lockHint(VelText::translate("Demo: press any key to unlock")) {
    state_.text = initialText;
    layout();
}

double DemoDesktop::time() const { return now ? now() : monotonicSeconds(); }

// Keeps the pixel aspect ratio but never goes narrower than a square: 2560 by 1440 gives 1600,
// while 1080 by 1920 gives 900 and not 506.
double DemoDesktop::logicalWidth() const {
    const auto [width, height] = state_.size;
    if (height < 1) return std::max(canvasHeight, canvasHeight * width);
    return std::max(canvasHeight, canvasHeight * width / height);
}

// Expired effects stay in the state, so their presence alone does not mean they still show: a HUD
// raised at 10 counts at 11.7 but not at 11.9.
bool DemoDesktop::isAnimating() const {
    const double t = time();
    const auto& s = state_;
    return (s.hud && t - s.hud->at < 1.8) || (s.toast && t - s.toast->at < 2.2) ||
           (s.spaceChange && t - s.spaceChange->at < 0.5) || (s.terminalShownAt && t - *s.terminalShownAt < 4.2);
}

DemoDesktop::Snapshot DemoDesktop::snapshot() const {
    Snapshot out;
    // Assigns just the `State` base, so a field added there is copied without a change here; the
    // other fields need a line each.
    static_cast<State&>(out) = state_;
    out.clock = clock;
    out.macName = macName;
    out.lockHint = lockHint;
    out.screen = screen;
    out.logicalWidth = logicalWidth();
    const auto sizeOf = [](const std::optional<Layer>& layer) -> std::optional<Size> {
        if (!layer) return std::nullopt;
        return layer->pixelSize;
    };
    out.wallpaper = sizeOf(layers_.wallpaper);
    out.desktopIcons = sizeOf(layers_.desktopIcons);
    out.dock = sizeOf(layers_.dock);
    return out;
}

void DemoDesktop::showToast(std::string text) {
    state_.toast = Toast{std::move(text), time()};
    changed();
}

void DemoDesktop::unlock() {
    state_.locked = false;
    changed();
}

void DemoDesktop::handle(const InputEvent& event) {
    auto& s = state_;
    std::visit(Overloaded{
                   [&](const InputEvent::Key& e) {
                       // Comes before the lock check: after ⌃⌘Q the releases of both keys arrive
                       // on a locked desktop and must still clear their flags, or the next key
                       // would count as a shortcut.
                       if (MacKeyCode::isModifier(e.code)) {
                           namespace K = MacKeyCode;
                           if (e.code == K::command || e.code == K::rightCommand) s.command = e.down;
                           if (e.code == K::shift || e.code == K::rightShift) s.shift = e.down;
                           if (e.code == K::option || e.code == K::rightOption) s.option = e.down;
                           if (e.code == K::control || e.code == K::rightControl) s.control = e.down;
                           // Caps lock and fn hold nothing here; no modifier counts as a change.
                           return;
                       }
                       if (!e.down) return;
                       // The key that unlocks is used up and types nothing.
                       if (s.locked) return unlock();
                       pressKey(e.code);
                   },
                   [&](const InputEvent::Media& e) {
                       if (!e.down) return;
                       if (s.locked) return unlock();
                       pressMedia(e.key);
                   },
                   [&](const InputEvent::MoveBy& e) {
                       movePointer({s.pointer.x + static_cast<double>(e.dx), s.pointer.y + static_cast<double>(e.dy)});
                   },
                   [&](const InputEvent::MoveTo& e) {
                       // Carries fractions of the canvas: 0.5 and 0.5 on a 1440 wide canvas land
                       // at 720, 450.
                       movePointer({static_cast<double>(e.x) * logicalWidth(), static_cast<double>(e.y) * canvasHeight});
                   },
                   [&](const InputEvent::Button& e) {
                       if (s.locked) {
                           if (e.down) unlock();
                           return;
                       }
                       if (e.button == MouseButton::left) click(e.down);
                   },
                   [&](const InputEvent::Scroll&) {},
                   [&](const InputEvent::Text& e) {
                       if (s.locked) return unlock();
                       type(e.text);
                   },
                   [&](const InputEvent::ReleaseAll&) {
                       s.shift = s.command = s.control = s.option = false;
                       s.dragging.reset();
                   },
               },
               event.value);
}

void DemoDesktop::movePointer(Point to) {
    // A coordinate that is not a number has no place on the canvas.
    if (std::isnan(to.x) || std::isnan(to.y)) return;
    auto& s = state_;
    const Point clamped{std::clamp(to.x, 0.0, logicalWidth() - 1), std::clamp(to.y, 0.0, canvasHeight - 1)};
    const bool moved = clamped != s.pointer;
    s.pointer = clamped;
    // The frame follows the clamped pointer: grabbed 40 right of and 10 below its corner, a window
    // goes to 260, 190 when the pointer is at 300, 200.
    if (s.dragging && s.space == 0) {
        auto& frame = s.windows[static_cast<std::size_t>(s.dragging->window)];
        frame.x = clamped.x - s.dragging->offset.x;
        frame.y = std::max(clamped.y - s.dragging->offset.y, menuBarBottom);
    }
    if (moved) changed();
}

void DemoDesktop::click(bool down) {
    auto& s = state_;
    if (!down) {
        s.dragging.reset();
        return;
    }
    if (s.space != 0) return;
    // The front window is tried first because it covers the other where they overlap.
    const int order[2] = {s.front, 1 - s.front};
    for (int index : order) {
        const auto& frame = s.windows[static_cast<std::size_t>(index)];
        if (!frame.contains(s.pointer)) continue;
        s.front = index;
        if (s.pointer.y - frame.y < titleBarHeight)
            s.dragging = Drag{index, {s.pointer.x - frame.x, s.pointer.y - frame.y}};
        changed();
        return;
    }
}

// The second window sits beside the first unless that would push it past the right edge. At 1440
// wide its x is 932.8, 32 after the first; at 900 wide it is held at 544 and overlaps the first by
// 41.
void DemoDesktop::layout() {
    const double w = logicalWidth();
    auto& [first, second] = state_.windows;
    if (codeMode) {
        first = {0.05 * w, 66, std::min(0.6 * w, 820.0), 640};
        second = {std::min(w - 640, first.maxX() - 150), 360, 540, 330};
    } else {
        first = {0.07 * w, 84, std::min(0.58 * w, 800.0), 580};
        second = {std::min(w - 356, first.maxX() + 32), 122, 330, 446};
    }
}

void DemoDesktop::resize(Size pixelSize) {
    const auto [width, height] = pixelSize;
    // Written as a negated comparison so that a NaN size is refused too.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    if (pixelSize == state_.size) return;
    state_.size = pixelSize;
    layout();
    // Only x can fall outside, as the canvas height never changes.
    state_.pointer.x = std::min(state_.pointer.x, logicalWidth() - 1);
    changed();
}

}  // namespace vel
