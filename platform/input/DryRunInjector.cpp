/*
 * Turns input events into readable lines on standard output and counts them. post() raises the
 * count, has describe() build the text and passes it to printLine(); placePointer() prints in the
 * same way but is not counted.
 */
#include "platform/input/DryRunInjector.hpp"

#include "kit/base/GccFalseAlarm.hpp"
#include "kit/base/Log.hpp"

#include <cstdio>
#include <sstream>

namespace vel {

namespace {

// Stream formatting keeps six significant digits and drops trailing zeros: 0.5 prints as 0.5,
// where std::to_string would give 0.500000, and 1234567 prints as 1.23457e+06.
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
const char* yesNo(bool v) { return v ? "true" : "false"; }

std::string name(MouseButton b) {
    switch (b) {
        case MouseButton::left: return "left";
        case MouseButton::right: return "right";
        case MouseButton::middle: return "middle";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "?";
}

void printLine(const std::string& line) {
    // The whole line goes out in one call, so lines from several threads do not mix. The flush
    // shows it at once even when the output is a pipe, which would otherwise be buffered.
    std::fputs(("input: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string DryRunInjector::describe(const InputEvent& event) {
    // std::visit needs an overload for each alternative of the variant, so a new kind of event
    // does not compile until it is described here.
    struct Visitor {
        std::string operator()(const InputEvent::Key& e) const {
            return "key(code: " + std::to_string(e.code) + ", down: " + yesNo(e.down) + ")";
        }
        std::string operator()(const InputEvent::Media& e) const {
            return "media(" + std::to_string(static_cast<int>(e.key)) + ", down: " + yesNo(e.down) + ")";
        }
        std::string operator()(const InputEvent::MoveBy& e) const {
            return "moveBy(dx: " + number(e.dx) + ", dy: " + number(e.dy) + ")";
        }
        std::string operator()(const InputEvent::MoveTo& e) const {
            return "moveTo(x: " + number(e.x) + ", y: " + number(e.y) + ")";
        }
        std::string operator()(const InputEvent::Button& e) const {
            return "button(" + name(e.button) + ", down: " + yesNo(e.down) + ")";
        }
        std::string operator()(const InputEvent::Scroll& e) const {
            return "scroll(dx: " + number(e.dx) + ", dy: " + number(e.dy) +
                   ", phase: " + std::to_string(static_cast<int>(e.phase)) + ")";
        }
        // Escaped so that a line break in the text cannot fake another line.
        std::string operator()(const InputEvent::Text& e) const { return "text(\"" + Log::escaped(e.text) + "\")"; }
        std::string operator()(const InputEvent::ReleaseAll&) const { return "releaseAll"; }
    };
    return std::visit(Visitor{}, event.value);
}

std::string DryRunInjector::describe(Rect r) {
    // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
    VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
    return "(" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + ", " + number(r.height) + ")";
    VEL_GCC_FALSE_ALARM_END
}

void DryRunInjector::post(const InputEvent& event) {
    ++posted_;
    printLine(describe(event));
}

// The previous rectangle is ignored. A full-screen target prints as "input: pointer to (0, 0,
// 1440, 900)".
void DryRunInjector::placePointer(Rect rect, std::optional<Rect>) { printLine("pointer to " + describe(rect)); }

}  // namespace vel
