#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/mac/MacApp.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Why a text that names no listed application opens nothing.
inline constexpr std::string_view notListedAppDescription = "No application of the menu has this id";

// The applications of this computer's desktop menu, as the phone's launcher
// sees them. Blocking file work and process starts: callers run it on a
// worker queue of their own. Safe from any thread.
class InstalledApps {
public:
    virtual ~InstalledApps() = default;
    // The listed applications in name order.
    virtual std::vector<MacApp> list() = 0;
    // The icon of the listed application with exactly this id, as a
    // `side` × `side` PNG; none for any other text or when it has no icon.
    virtual std::optional<Bytes> iconPNG(std::string_view id, int side) = 0;
    // Opens or brings forward the listed application with exactly this id;
    // the failure's description when nothing opened.
    virtual std::optional<std::string> open(std::string_view id) = 0;
};

// The desktop entries of this process's environment, windows on $DISPLAY.
std::shared_ptr<InstalledApps> makeDesktopInstalledApps();

// The same as free functions, each over a fresh scan of the environment:
// for callers that need one answer now (the status report's front app).
std::vector<MacApp> listInstalledApps();
std::optional<Bytes> appIconPNG(std::string_view id, int side);

}  // namespace vel
