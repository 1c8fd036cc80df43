/*
 * Turns the click tool's command line into a ClickOptions, or into an error text for the first
 * problem met. One pass looks only for help, a second walks the options from left to right, and a
 * last check asks for the required ones. The error is written only when no options are returned.
 */
#include "ClickOptions.hpp"

#include "kit/base/NumberText.hpp"

#include <set>

namespace vel::tool {

// The limits and defaults in this text are written out by hand: change them together with the
// parser's rate check and the defaults in ClickOptions.
const char* const clickUsage =
    "usage: velkit-click --style macbook|soft|clacky|pop|blip [--big] [--release] [--variant N] [--rate HZ] "
    "--out FILE.wav\n"
    "  writes one key click as a mono WAV of 32-bit floats; HZ is a whole number from 1 to 384000 "
    "(default 48000), N defaults to 0\n";

std::optional<ClickOptions> parseClickOptions(const std::vector<std::string>& arguments, std::string& error) {
    ClickOptions options;
    // Help wins over any mistake, since this pass looks at values too and returns before anything
    // is checked: even --out --help asks for help.
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
    }
    std::set<std::string> seen;
    bool haveStyle = false, haveOut = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Only options are compared, as value() steps past their values: in --variant 5 --rate 5
        // the second 5 is no repeat.
        if (!seen.insert(argument).second) {
            error = argument + " is given twice";
            return std::nullopt;
        }
        // Moves i on to the value, so the loop resumes after it. The next argument is taken as it
        // stands, even with leading dashes.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (argument == "--big") {
            options.big = true;
        } else if (argument == "--release") {
            options.release = true;
        } else if (argument == "--style") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto style = fromRawValue<ClickStyle>(*text);
            if (!style) {
                error = "no such style: " + *text;
                return std::nullopt;
            }
            options.style = *style;
            haveStyle = true;
        } else if (argument == "--variant") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto variant = parseInteger<std::int64_t>(*text);
            if (!variant) {
                error = "not a whole number: " + *text;
                return std::nullopt;
            }
            options.variant = *variant;
        } else if (argument == "--rate") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto rate = parseInteger<std::int64_t>(*text);
            // The empty result is tested first, as *rate may not be read without a value. 1 and
            // 384000 pass; 0 and 384001 do not.
            if (!rate || *rate < 1 || *rate > 384000) {
                error = "the rate must be a whole number from 1 to 384000: " + *text;
                return std::nullopt;
            }
            options.rate = *rate;
        } else if (argument == "--out") {
            const auto text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--out needs a file name";
                return std::nullopt;
            }
            options.out = *text;
            haveOut = true;
        } else {
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    // The style has a default, so only the flag tells whether it was given. With both missing,
    // --style is reported.
    if (!haveStyle || !haveOut) {
        error = !haveStyle ? "--style is required" : "--out is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace vel::tool
