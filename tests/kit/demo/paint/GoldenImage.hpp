#pragma once

#include <QImage>

#include <string>

namespace vel::testing {

// Compares a frame with the kept picture `name`.png: every channel within 8
// on 99.5 % of the pixels. On failure the frame and an image of where they
// differ are kept beside the build, and the message says where. With
// VELMORA_UPDATE_GOLDENS=1 the frame replaces the kept picture instead.
// Returns an empty string when the frame matches.
std::string compareWithGolden(const QImage& frame, const std::string& name);

}  // namespace vel::testing
