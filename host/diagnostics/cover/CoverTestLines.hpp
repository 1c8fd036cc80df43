#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// The lines of the cover self-test's report, each from what was measured.
// None grades the cover; an outcome that is wrong for a cover is written in
// capitals so that it stands out. Pure functions.
namespace coverTestLines {

constexpr int pointerSpotCount = 6;
constexpr int spaceLooks = 32;

std::string coverWindows(int covers, int foundByCapture);
std::string brightness(int phone, int desk);
std::string runningStream(int before, std::optional<int> after);
// `difference` before hiding; the spots where the pointer still showed, as
// whole points.
std::string pointer(int differenceBefore, const std::vector<Point>& showingAt);
std::string watchOn(bool started);
// A person's move: how many uses the watch noticed, where the pointer is
// and where it was sent, and the picture's difference there.
std::string otherMoves(int noticed, Point pointerAt, Point sentTo, int difference);
// The phone's move: whether the watch counted it, and whether the pointer
// went where the phone put it.
std::string phoneMoves(bool counted, Point pointerAt, Point phonePutItAt);
std::string spaceSwitch(int brightLooks);
std::string prompt(bool coverUpWhilePrompt, bool pointerHiddenWhilePrompt, bool coverBackAfter, bool pointerHiddenAfter);
std::string stuckQueue(bool coveredBefore, bool stillCovered, int lockPresses);
std::string fail(const std::string& why);

// A point as "(960.0, 540.5)": each coordinate with at least one fractional digit.
std::string pointText(Point p);
// The report file's text: the lines joined by line feeds, none after the last.
std::string report(const std::vector<std::string>& lines);

}  // namespace coverTestLines

}  // namespace vel
