#pragma once

namespace vel::QtSetup {

// For pictures that look the same on every machine: Qt's offscreen
// platform, the Fusion style, DejaVu Sans loaded by file, pixel ratio 1.
// Call before the QApplication exists (platform), then again after it
// (style and font).
void offscreenBeforeApplication();
void stableLookAfterApplication();

}  // namespace vel::QtSetup
