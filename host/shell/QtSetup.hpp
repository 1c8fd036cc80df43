#pragma once

namespace vel::QtSetup {

// For pictures that look the same on every machine: Qt's offscreen
// platform, the Fusion style, DejaVu Sans loaded by file, pixel ratio 1.
// Call before the QApplication exists (platform), then again after it
// (style and font).
void offscreenBeforeApplication();
void stableLookAfterApplication();

// The arguments a QApplication is made with: Qt keeps them for the life
// of the application, so they live as long as it does.
struct Arguments {
    int argc = 1;
    char name[12] = "VelmoraHost";
    char* argv[2] = {name, nullptr};
};

}  // namespace vel::QtSetup
