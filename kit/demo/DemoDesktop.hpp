#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The small simulated desktop the phone shows while no computer is paired, so
// that a person can try the keyboard, trackpad and shortcuts: it takes the
// very input events a host would get and keeps the state a painter draws — a
// text window with a second window beside it, two desktops, a lock screen, the
// pointer, volume and brightness indicators, toasts and the launcher's apps.
// Nothing is sent anywhere and nothing is painted here.
//
// Geometry is in logical points of a canvas 900 points high and
// `logicalWidth()` wide, origin at the top left, y downwards.
//
// Thread: the phone's user-interface thread. The owner makes every call there,
// and `now` is called synchronously inside them; there are no threads or
// timers of its own. Timed effects keep the time they were raised and only
// age: the owner redraws when `revision()` changed or while `isAnimating()`.
// Lifetime: as long as the owner shows the demo.
// Failures: none. Keys outside the tables, other buttons, scrolls, unknown
// apps and degenerate sizes are ignored.
class DemoDesktop {
public:
    enum class HUDKind { volume, brightness, keyboardLight, muted };
    enum class Weight { regular, medium, semibold, bold };

    struct Drag {
        int window = 0;
        Point offset;  // pointer minus the window's origin when the drag began
        bool operator==(const Drag&) const = default;
    };
    struct HUD {
        HUDKind kind = HUDKind::volume;
        double level = 0;
        double at = 0;
        bool operator==(const HUD&) const = default;
    };
    struct Toast {
        std::string text;
        double at = 0;
        bool operator==(const Toast&) const = default;
    };
    struct SpaceChange {
        int from = 0;
        double at = 0;
        bool operator==(const SpaceChange&) const = default;
    };

    // A painted full-canvas layer and the pixel size it was painted for. The
    // image's type is the painter's business; the model only keeps it.
    struct Layer {
        Size pixelSize;
        std::shared_ptr<const void> image;
    };
    struct LayerCache {
        std::optional<Layer> wallpaper, desktopIcons, dock;
        // Blurred window shadows the painter keeps between frames.
        std::shared_ptr<void> shadows;
    };

    // Everything the desktop itself changes.
    struct State {
        std::string text;
        bool locked = false;
        Point pointer{820, 520};
        int space = 0;  // 0 = Desktop 1, 1 = Desktop 2
        std::int64_t revision = 0;
        Size size{1440, 900};  // the pixel size of the last layout
        bool shift = false, command = false, control = false, option = false;
        bool selectedAll = false;
        double lastEdit = 0;  // last typing or deletion, for the caret's blink
        std::optional<Drag> dragging;
        std::array<Rect, 2> windows{};
        int front = 0;
        std::optional<double> terminalShownAt;
        std::optional<HUD> hud;
        std::optional<Toast> toast;
        std::optional<SpaceChange> spaceChange;
        double volume = 0.5;
        double brightness = 1.0;
    };

    // A read-only copy of all state, for tests and tools.
    struct Snapshot : State {
        std::optional<std::string> clock;
        std::string macName;
        std::string lockHint;
        std::int64_t screen = 0;
        double logicalWidth = 0;
        // The pixel sizes of the cached layers, where one is held.
        std::optional<Size> wallpaper, desktopIcons, dock;
    };

    // The developer variant: code editor and terminal in place of the two
    // windows, Code in the launcher, typing indented like code. One
    // process-wide value that every operation reads when it runs; window
    // frames follow a change only at the next layout, so set it before
    // building a desktop.
    static inline bool codeMode = false;
    static inline const std::string initialText;
    // The sample source file that the code editor shows around `text()`:
    // typing continues on the line after the head's last line.
    static const std::string codeSampleHead;
    static const std::string codeSampleTail;

    DemoDesktop();

    // Set by the owner whenever it likes; the desktop never changes them.
    std::function<double()> now;  // seconds of one monotonic clock; CLOCK_MONOTONIC by default
    std::optional<std::string> clock;  // menu-bar clock text; the painter's own when none
    std::string macName = "Demo Mac";
    std::string lockHint;
    std::int64_t screen = 0;  // in code mode, 1 shows the preview screen

    const std::string& text() const { return state_.text; }
    bool locked() const { return state_.locked; }
    Point pointer() const { return state_.pointer; }
    int space() const { return state_.space; }
    std::int64_t revision() const { return state_.revision; }
    double logicalWidth() const;
    // True while an indicator, a toast, a desktop slide or the terminal's
    // replay is still moving.
    bool isAnimating() const;
    Snapshot snapshot() const;
    // The live state, for the painter, which reads it every frame.
    const State& state() const { return state_; }
    // `now()`, or the monotonic clock when the owner cleared `now`.
    double time() const;

    // The only entry for input.
    void handle(const InputEvent& event);
    // A canvas pixel size; the painter calls it before every frame. Sizes
    // that are not positive and finite, or unchanged, are ignored.
    void resize(Size pixelSize);
    // What the launcher calls when the person picks an app.
    void openApp(const std::string& id);

    // The text a Mac key code types on the demo's US keyboard, or none.
    static std::optional<std::string> character(std::uint16_t code, bool shift);
    // The seven apps the phone's launcher offers while the demo runs.
    static std::vector<MacApp> launcherApps();

    // Code mode: the string typing appends for `typed`, indented like the
    // line it lands on; a closing brace on a line of spaces removes one level
    // of indentation from the end of the text.
    std::string autoIndent(const std::string& typed);
    // Code mode: raises the editor or opens the terminal (restarting its
    // replay); false for any other identifier.
    bool openCodeApp(const std::string& id);
    // Takes the text, the front window and the terminal's time from another
    // desktop, so a second view continues where the first one was.
    void mirror(const DemoDesktop& other);

    // The painter's cached layers; empty until something paints.
    LayerCache& layerCache() { return layers_; }
    const LayerCache& layerCache() const { return layers_; }

private:
    void changed() { ++state_.revision; }
    void showToast(std::string text);
    void unlock();

    void pressKey(std::uint16_t code);
    void pressMedia(MediaKey key);
    void type(const std::string& typed);
    void deleteBackward();
    void switchSpace(int target);
    void movePointer(Point to);
    void click(bool down);
    void layout();

    State state_;
    LayerCache layers_;
};

}  // namespace vel
