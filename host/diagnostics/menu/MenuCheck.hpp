#pragma once

#include "host/diagnostics/menu/MenuCheckLines.hpp"
#include "kit/base/Queue.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The menu self-test: moves the pointer up against the top of a display,
// clicks the status icon and writes down how the popover, the icon and the
// windows look around the click. Runs on the main queue and gives the loop
// back between its steps, never sleeping, so the popover can react to the
// events while the test waits. Each test keeps itself alive until its report
// is handed over; two tests at once share the pointer.
class MenuCheck {
public:
    // What the test sees and does on the desktop; all called on the main queue.
    struct Hooks {
        std::function<std::optional<Point>(std::int64_t display)> clickPoint;
        std::function<MenuCheckLines::State()> state;
        // The "front app at start" line.
        std::function<std::string()> startLine;
        std::function<void()> openMenu;
        std::function<void()> closeMenu;
        // Whether input can be posted at all; without it the moves and clicks do nothing.
        bool mayPost = false;
        std::function<void(Point)> move;
        std::function<void(bool down)> press;
        // The lines of the finished test, in order.
        std::function<void(std::vector<std::string>)> finish;
        // False once the hooks' owner has gone; the test then stops where it is.
        std::shared_ptr<const bool> alive;
    };

    static constexpr auto eventStep = std::chrono::milliseconds(16);
    static constexpr int approachEvents = 20;
    static constexpr int pushEvents = 60;

    // Starts one test for `display`, opening and closing the popover once
    // `warmup` seconds before it when that is positive; returns at once.
    static void test(std::shared_ptr<Queue> main, std::int64_t display, double warmup, Hooks hooks);

    // Replaces "report.txt" in `folder` (made when missing) with `lines`;
    // false when the folder or the file cannot be written.
    static bool writeReport(const std::vector<std::string>& lines, const std::filesystem::path& folder);
};

}  // namespace vel
