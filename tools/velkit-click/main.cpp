// velkit-click: one key click as a WAV file, to listen to every style.
//
//   velkit-click --style macbook|soft|clacky|pop|blip [--big] [--release]
//                [--variant N] [--rate HZ] --out FILE.wav
//   velkit-click --help
//
// The file holds exactly the synthesised samples. Bad arguments print the
// usage and end with status 2 before any file is made; a file that cannot be
// written ends with status 1 and leaves nothing behind.

#include "ClickOptions.hpp"
#include "FloatWav.hpp"

#include "kit/client/KeyClickSynth.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace vel;
using namespace vel::tool;

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseClickOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "velkit-click: " << error << "\n" << clickUsage;
        return 2;
    }
    if (options->help) {
        std::cout << clickUsage;
        return 0;
    }
    const auto samples = KeyClickSynth::samples(options->style, options->big, options->release, options->variant,
                                                static_cast<double>(options->rate));
    const auto bytes = floatWav(samples, static_cast<std::uint32_t>(options->rate));

    std::ofstream file(options->out, std::ios::binary | std::ios::trunc);
    const bool opened = file.is_open();
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (opened) file.close();
    if (!file) {
        // A half-written file goes; a path that could not be opened is left alone.
        std::error_code ignored;
        if (opened) std::filesystem::remove(options->out, ignored);
        std::cerr << "velkit-click: cannot write " << options->out << "\n";
        return 1;
    }
    std::cout << options->out << ": " << samples.size() << " samples at " << options->rate << " Hz\n";
    return 0;
}
