#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel::tool {

struct Options {
    std::optional<std::string> script;  // a file, or "-" for standard input
    std::optional<double> at;           // the last step's time when absent
    Size size{2880, 1800};
    bool codeMode = false;
    std::optional<std::string> clock, name, hint;
    bool state = false;
    std::optional<std::string> out;    // a PNG of the frame at --at
    std::optional<std::string> scene;  // a built-in script and time
    bool help = false;                 // --help: the usage and nothing else
};

inline constexpr const char* usage =
    "usage: velmora-demo [--state] [--out FILE.png] [--script FILE|- | --scene NAME] [--at SECONDS]\n"
    "                    [--size WxH] [--code-mode] [--clock TEXT] [--name TEXT] [--hint TEXT]\n"
    "       velmora-demo --help\n"
    "--state prints the desktop's state as JSON; --out paints its frame into a PNG.\n"
    "A script has one step a line, SECONDS EVENT ARGS, with times from 0 that never decrease:\n"
    "  key CODE down|up          press CODE...            media NAME\n"
    "  text \"JSON string\"        moveTo X Y (fractions)   moveBy DX DY\n"
    "  button left|right|middle down|up                   scroll DX DY\n"
    "  releaseAll                open APP-ID              resize W H      screen N\n"
    "Blank lines and lines starting with # are skipped.\n"
    "--scene runs a built-in script and looks at it at its own time (--at overrides):\n"
    "  desktop, typing, indicators, locked, desktop2; in code mode: code, terminal, preview";

// The largest side, in pixels, that the tool takes for a canvas.
inline constexpr double maxPixels = 1e6;
// The most pixels a painted frame may have: 64 million, four bytes each,
// leaves the encoder room within a few gigabytes of memory.
inline constexpr double maxFramePixels = 64e6;

// None, with a reason in `error`, when the arguments are not usable.
// --help (or -h) anywhere asks for the usage and nothing else.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace vel::tool
