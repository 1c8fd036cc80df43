/*
 * Reads the arguments in one pass from left to right, filling the options and stopping at the
 * first one it cannot use. Rules that involve several options wait until the pass is over, so the
 * order of options does not matter to them. When an option is repeated, the later value wins.
 */
#include "Options.hpp"

#include "Numbers.hpp"
#include "Scenes.hpp"

namespace vel::tool {

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Moves i on to the value, so the loop does not read it again as an option. The next
        // argument is taken whatever it looks like, which lets "--script -" work.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            // A fresh set drops what was read so far, and returning here passes by the checks
            // after the loop.
            Options help;
            help.help = true;
            return help;
        } else if (argument == "--state") {
            options.state = true;
        } else if (argument == "--code-mode") {
            options.codeMode = true;
        } else if (argument == "--script" || argument == "--clock" || argument == "--name" || argument == "--hint" ||
                   argument == "--out" || argument == "--scene") {
            auto text = value();
            if (!text) return std::nullopt;
            if (argument == "--script") options.script = *text;
            if (argument == "--out") options.out = *text;
            if (argument == "--scene") {
                // Only the name is checked and kept here; the scene's script and time are not
                // copied into the options.
                if (!sceneNamed(*text)) {
                    error = "no scene " + *text + "; the scenes are " + sceneNames();
                    return std::nullopt;
                }
                options.scene = *text;
            }
            if (argument == "--clock") options.clock = *text;
            if (argument == "--name") options.name = *text;
            if (argument == "--hint") options.hint = *text;
        } else if (argument == "--at") {
            auto text = value();
            if (!text) return std::nullopt;
            options.at = finiteNumber(*text);
            if (!options.at || *options.at < 0) {
                error = "not a time in seconds: " + *text;
                return std::nullopt;
            }
        } else if (argument == "--size") {
            auto text = value();
            if (!text) return std::nullopt;
            // Splits at the first x: "1920x1080" gives 1920 and 1080, while "10x20x30" leaves
            // "20x30", which is no number. Without an x both stay empty and the check below
            // refuses them.
            const auto cross = text->find('x');
            std::optional<double> width, height;
            if (cross != std::string::npos) {
                width = finiteNumber(std::string_view(*text).substr(0, cross));
                height = finiteNumber(std::string_view(*text).substr(cross + 1));
            }
            // Limits each side only; the product is checked by checkFrameSize when a frame is
            // painted.
            if (!width || !height || *width <= 0 || *height <= 0 || *width > maxPixels || *height > maxPixels) {
                error = "not a pixel size WxH: " + *text;
                return std::nullopt;
            }
            options.size = {*width, *height};
        } else {
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    // Applies to the finished set, so --out may come last.
    if (!options.state && !options.out) {
        error = "nothing to show: --state prints the desktop's state, --out paints it";
        return std::nullopt;
    }
    if (options.scene && options.script) {
        error = "--scene is a script of its own; give --scene or --script";
        return std::nullopt;
    }
    return options;
}

}  // namespace vel::tool
