/*
 * Parses the arguments after the program's own name, runs the mode they choose and returns its
 * exit status.
 */
#include "host/app/CommandLine.hpp"
#include "host/app/RunModes.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    vel::crypto::keepLibraryUntilExit();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return vel::runMode(vel::CommandLine::parse(arguments));
}
