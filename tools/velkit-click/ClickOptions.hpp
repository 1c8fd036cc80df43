#pragma once

#include "kit/themes/ClickStyle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel::tool {

// velkit-click --style macbook|soft|clacky|pop|blip [--big] [--release]
//              [--variant N] [--rate HZ] --out FILE.wav
struct ClickOptions {
    ClickStyle style = ClickStyle::macbook;
    bool big = false;
    bool release = false;
    std::int64_t variant = 0;
    std::int64_t rate = 48000;  // 1 to 384000
    std::string out;
    bool help = false;  // --help: the usage and nothing else
};

extern const char* const clickUsage;

// The options, or none with `error` saying what is wrong. Each option may be
// given once; --style and --out are required. --help (or -h) anywhere asks
// for the usage and nothing else.
std::optional<ClickOptions> parseClickOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace vel::tool
