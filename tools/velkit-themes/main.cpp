// velkit-themes: the built-in looks on the command line.
//
//   velkit-themes dump              the catalogue as a JSON array of stored looks
//   velkit-themes read [FILE]       reads such an array (standard input without FILE)
//   velkit-themes named TEXT...     the look each text opens
//   velkit-themes groups            the groups of the picker
//   velkit-themes swatches OUT.png  a sheet of every look, to check them by eye
//   velkit-themes --help            the usage, on standard output

#include "Commands.hpp"
#include "SwatchSheet.hpp"

#include "kit/base/Log.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usageText = "usage: velkit-themes dump | read [FILE] | named TEXT... | groups | swatches OUT.png\n";

// What each command takes after its name: at least `least` and at most `most`.
struct CommandShape {
    std::string_view name;
    std::size_t least;
    std::size_t most;
};
constexpr CommandShape commands[] = {
    {"dump", 0, 0},
    {"read", 0, 1},
    {"named", 1, std::numeric_limits<std::size_t>::max()},
    {"groups", 0, 0},
    {"swatches", 1, 1},
};

// Why `args` (not empty) ask for nothing this tool does, in the words of the
// project's other tools; none when they make a command.
std::optional<std::string> refusal(const std::vector<std::string>& args) {
    const auto& command = args[0];
    const auto shape = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const CommandShape& c) { return c.name == command; });
    if (shape == std::end(commands)) return "unknown argument: " + command;
    const auto given = args.size() - 1;
    if (given < shape->least) return command + " needs a value";
    if (given > shape->most) return "unknown argument: " + args[1 + shape->most];
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usageText;
        return 2;
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usageText;
        return 0;
    }
    if (const auto why = refusal(args)) {
        std::cerr << "velkit-themes: " << vel::Log::escaped(*why) << '\n' << usageText;
        return 2;
    }
    const auto& command = args[0];
    if (command == "dump") return vel::tool::dumpCatalogue(std::cout);
    if (command == "read" && args.size() == 1) return vel::tool::readLooks(std::cin, std::cout, std::cerr);
    if (command == "read") {
        std::ifstream file(args[1], std::ios::binary);
        if (!file) {
            std::cerr << "velkit-themes: cannot open " << vel::Log::escaped(args[1]) << '\n';
            return 2;
        }
        return vel::tool::readLooks(file, std::cout, std::cerr);
    }
    if (command == "named") return vel::tool::printNamed({args.begin() + 1, args.end()}, std::cout);
    if (command == "groups") return vel::tool::printGroups(std::cout);
    return vel::tool::paintSwatchSheet(args[1], argc, argv);
}
