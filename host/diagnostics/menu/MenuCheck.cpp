#include "host/diagnostics/menu/MenuCheck.hpp"

#include "kit/base/AtomicFile.hpp"

namespace vel {

namespace {

using namespace std::chrono_literals;

// Where the pointer waits: 16.5 points above the icon's middle, pressed
// against the top edge of the display there.
constexpr double pushDistance = 16.5;
constexpr double approachStart = 120;
constexpr double approachStep = 6;

struct Run : std::enable_shared_from_this<Run> {
    std::shared_ptr<Queue> main;
    std::int64_t display = 0;
    double warmup = 0;
    MenuCheck::Hooks hooks;
    std::vector<std::string> lines;
    Point point;

    void after(Duration wait, void (Run::*next)()) {
        main->after(wait, [self = shared_from_this(), next] {
            if (self->ownerAlive()) ((*self).*next)();
        });
    }
    bool ownerAlive() const { return !hooks.alive || *hooks.alive; }
    void record(const std::string& label) { lines.push_back(MenuCheckLines::state(label, hooks.state())); }
    void move(Point at) {
        if (hooks.mayPost) hooks.move(at);
    }
    void finish() { hooks.finish(std::move(lines)); }
    void stopWithoutIcon() {
        lines.push_back(MenuCheckLines::noIcon(display));
        finish();
    }

    void begin() {
        const auto found = hooks.clickPoint(display);
        if (!found) return stopWithoutIcon();
        point = *found;
        lines.push_back(MenuCheckLines::clicking(display));
        if (warmup <= 0) return measure();
        hooks.openMenu();
        after(700ms, &Run::warmedUp);
    }
    void warmedUp() {
        record("warm-up open");
        hooks.closeMenu();
        after(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(warmup)), &Run::measure);
    }
    void measure() {
        // Posting through XTEST needs no grant beyond the extension itself.
        lines.push_back(MenuCheckLines::accessibility(hooks.mayPost, hooks.mayPost));
        lines.push_back(hooks.startLine());
        approach(0);
    }
    // Up from below the icon, 6 points at a time, then against the edge.
    void approach(int sent) {
        const double top = point.y - pushDistance;
        if (sent < MenuCheck::approachEvents) {
            move({point.x, top + approachStart - approachStep * sent});
        } else if (sent < MenuCheck::approachEvents + MenuCheck::pushEvents) {
            move({point.x, top});
        } else {
            return arrived();
        }
        main->after(MenuCheck::eventStep, [self = shared_from_this(), sent] {
            if (self->ownerAlive()) self->approach(sent + 1);
        });
    }
    void arrived() {
        // The tray may have moved the icon meanwhile: the click goes where it is now.
        const auto found = hooks.clickPoint(display);
        if (!found) return stopWithoutIcon();
        point = *found;
        lines.push_back(MenuCheckLines::iconAt(point));
        move(point);
        after(150ms, &Run::press);
    }
    void press() {
        record("before the click");
        if (hooks.mayPost) hooks.press(true);
        after(90ms, &Run::release);
    }
    void release() {
        if (hooks.mayPost) hooks.press(false);
        after(500ms, &Run::halfSecondAfter);
    }
    void halfSecondAfter() {
        record("0.5 s after");
        after(1s, &Run::secondsAfter);
    }
    void secondsAfter() {
        record("1.5 s after");
        finish();
    }
};

}  // namespace

void MenuCheck::test(std::shared_ptr<Queue> main, std::int64_t display, double warmup, Hooks hooks) {
    auto run = std::make_shared<Run>();
    run->main = std::move(main);
    run->display = display;
    run->warmup = warmup;
    run->hooks = std::move(hooks);
    run->begin();
}

bool MenuCheck::writeReport(const std::vector<std::string>& lines, const std::filesystem::path& folder) {
    try {
        createPrivateFolder(folder);
        replaceFileAtomically(folder / "report.txt", bytesOf(MenuCheckLines::report(lines)), 0644);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace vel
