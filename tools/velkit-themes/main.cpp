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

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* usageText = "usage: velkit-themes dump | read [FILE] | named TEXT... | groups | swatches OUT.png\n";

// Arguments that ask for nothing this tool does.
int usage() {
    std::cerr << usageText;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usageText;
        return 0;
    }
    const auto& command = args[0];
    if (command == "dump" && args.size() == 1) return vel::tool::dumpCatalogue(std::cout);
    if (command == "read" && args.size() == 1) return vel::tool::readLooks(std::cin, std::cout, std::cerr);
    if (command == "read" && args.size() == 2) {
        std::ifstream file(args[1], std::ios::binary);
        if (!file) {
            std::cerr << "velkit-themes: cannot open " << vel::Log::escaped(args[1]) << '\n';
            return 2;
        }
        return vel::tool::readLooks(file, std::cout, std::cerr);
    }
    if (command == "named" && args.size() >= 2)
        return vel::tool::printNamed({args.begin() + 1, args.end()}, std::cout);
    if (command == "groups" && args.size() == 1) return vel::tool::printGroups(std::cout);
    if (command == "swatches" && args.size() == 2) return vel::tool::paintSwatchSheet(args[1], argc, argv);
    return usage();
}
