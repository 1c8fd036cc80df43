/*
 * Builds the report's sentences from numbers and flags measured elsewhere, and joins them into the
 * file's text. Choices of wording rest on two shared tests: near() for whether the pointer is
 * where it was sent, and pointerShows() for whether a picture difference counts as a visible
 * pointer. A difference of -1, for pictures that couldn't be compared, falls below that threshold
 * and reads as not showing.
 */
#include "host/diagnostics/cover/CoverTestLines.hpp"

#include "host/diagnostics/cover/CoverTestImages.hpp"

#include <charconv>
#include <cmath>

namespace vel::coverTestLines {

namespace {

// Pointer moves are cut to whole pixels while targets may have fractions. That shifts a point by
// less than 1 on each axis, at most about 1.41 in all, which stays inside this limit.
constexpr double samePlaceWithin = 2;

// to_chars gives the shortest text that reads back as the same value: 540.5 stays "540.5", while
// 960 comes out as "960" and gets ".0". An "e" marks an exponent and an "n" catches inf and nan,
// none of which may get the suffix.
std::string decimal(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

bool near(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < samePlaceWithin; }

}  // namespace

std::string pointText(Point p) { return "(" + decimal(p.x) + ", " + decimal(p.y) + ")"; }

std::string coverWindows(int covers, int foundByCapture) {
    return "cover windows: " + std::to_string(covers) + ", found by the X11 capture: " + std::to_string(foundByCapture);
}

std::string brightness(int phone, int desk) {
    return "brightness: phone " + std::to_string(phone) + ", desk " + std::to_string(desk) +
           " (the desk should be dark)";
}

std::string runningStream(int before, std::optional<int> after) {
    return "running stream: brightness " + std::to_string(before) + " before it learns of the cover, " +
           (after ? std::to_string(*after) : std::string("no new frame")) + " after";
}

// `showingAt` holds the failures, so the hidden count is what remains. With two spots showing, the
// line says "hidden at 4 of 6 spots, showing at (384,324) (1536,324)". The caller must have tried
// exactly `pointerSpotCount` spots.
std::string pointer(int differenceBefore, const std::vector<Point>& showingAt) {
    std::string line = std::string("pointer: ") +
                       (pointerShows(differenceBefore) ? "in the picture" : "NOT in the picture") +
                       " before hiding; hidden at " +
                       std::to_string(pointerSpotCount - static_cast<int>(showingAt.size())) + " of " +
                       std::to_string(pointerSpotCount) + " spots";
    if (showingAt.empty()) return line;
    line += ", showing at";
    for (const auto& spot : showingAt)
        line += " (" + std::to_string(static_cast<long>(spot.x)) + "," + std::to_string(static_cast<long>(spot.y)) + ")";
    return line;
}

std::string watchOn(bool started) { return std::string("watch on: ") + (started ? "true" : "false"); }

std::string otherMoves(int noticed, Point pointerAt, Point sentTo, int difference) {
    return "other moves: " + std::to_string(noticed) + " noticed, pointer " +
           (near(pointerAt, sentTo) ? std::string("went there")
                                    : "is at " + pointText(pointerAt) + ", not " + pointText(sentTo) + " (HELD BACK)") +
           " and " + (pointerShows(difference) ? "SHOWED" : "stayed hidden");
}

std::string phoneMoves(bool counted, Point pointerAt, Point phonePutItAt) {
    return std::string("phone moves: ") + (counted ? "COUNTED as someone at the computer" : "not counted") + ", pointer " +
           (near(pointerAt, phonePutItAt) ? std::string("went where the phone put it")
                                          : "is at " + pointText(pointerAt) + ", not " + pointText(phonePutItAt));
}

// The number changes its meaning with the outcome: no bright looks gives "stayed up in 32 of 32",
// three give "WAS GONE in 3 of 32". `spaceLooks` must match the number of looks the run takes.
std::string spaceSwitch(int brightLooks) {
    return std::string("space switch: the cover ") + (brightLooks == 0 ? "stayed up" : "WAS GONE") + " in " +
           std::to_string(brightLooks == 0 ? spaceLooks : brightLooks) + " of " + std::to_string(spaceLooks) +
           " looks during a slide to the next space and back";
}

std::string prompt(bool coverUpWhilePrompt, bool pointerHiddenWhilePrompt, bool coverBackAfter, bool pointerHiddenAfter) {
    return std::string("prompt: cover ") + (coverUpWhilePrompt ? "STAYED UP" : "stepped aside") + " and pointer " +
           (pointerHiddenWhilePrompt ? "STAYED HIDDEN" : "showed") + " while it was up; after, cover " +
           (coverBackAfter ? "came back" : "DIDN'T COME BACK") + " and pointer " +
           (pointerHiddenAfter ? "hid again" : "STAYED VISIBLE");
}

// `coveredBefore` matters because "uncovered" proves nothing about the watchdog if the cover was
// not up to begin with.
std::string stuckQueue(bool coveredBefore, bool stillCovered, int lockPresses) {
    return std::string("stuck queue: covered ") + (coveredBefore ? "before" : "NOT EVEN BEFORE") + ", " +
           (stillCovered ? "STILL COVERED" : "uncovered") + " by the watchdog, lock keys pressed " +
           std::to_string(lockPresses) + " time(s)";
}

// The run finds a failed test by this exact prefix and cuts off its five characters, so a change
// here must be made there too.
std::string fail(const std::string& why) { return "FAIL " + why; }

std::string report(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The feed goes before each line but the first, so no lines give an empty text and the
        // last line has no feed after it.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace vel::coverTestLines
