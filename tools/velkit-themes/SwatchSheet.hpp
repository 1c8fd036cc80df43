#pragma once

#include <string>

namespace vel::tool {

// Paints every look of the catalogue, by group, onto one PNG sheet so a
// person can check each against what it should show. Starts its own
// QGuiApplication on the offscreen platform; returns the process status.
int paintSwatchSheet(const std::string& path, int argc, char** argv);

}  // namespace vel::tool
