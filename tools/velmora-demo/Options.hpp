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
};

inline constexpr const char* usage =
    "usage: velmora-demo --state [--script FILE|-] [--at SECONDS] [--size WxH] [--code-mode]\n"
    "                    [--clock TEXT] [--name TEXT] [--hint TEXT]\n"
    "A script has one step a line, SECONDS EVENT ARGS, with times from 0 that never decrease:\n"
    "  key CODE down|up          press CODE...            media NAME\n"
    "  text \"JSON string\"        moveTo X Y (fractions)   moveBy DX DY\n"
    "  button left|right|middle down|up                   scroll DX DY\n"
    "  releaseAll                open APP-ID              resize W H      screen N\n"
    "Blank lines and lines starting with # are skipped.";

// The largest side, in pixels, that the tool takes for a canvas.
inline constexpr double maxPixels = 1e6;

// None, with a reason in `error`, when the arguments are not usable.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace vel::tool
