#pragma once

#include <vector>

namespace vel {

// How a launcher app's icon looks: its gradient and its glyph.
struct AppIconStyle {
    unsigned top = 0, bottom = 0;
    int glyph = 0;
};

// One style per entry of DemoDesktop::launcherApps(), in its order; in code
// mode the Code icon takes Writer's place.
std::vector<AppIconStyle> appIconStyles();

}  // namespace vel
