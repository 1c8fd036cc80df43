/*
 * Prints a notice to stderr and exits with failure status 1.
 */
#include "kit/base/Log.hpp"

#include <cstdio>

int main() {
    std::fprintf(stderr, "Velmora Host: the engine is not available yet in this build.\n");
    return 1;
}
