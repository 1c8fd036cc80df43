#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vel {

class XcbConnection;

// The X server's screen saver (and display power saving) held off through
// the MIT-SCREEN-SAVER extension. The suspension belongs to this client, so
// the connection stays open while it holds; the server lifts it when the
// connection goes. Without an X server it does nothing.
class X11ScreenSaverSuspend {
public:
    explicit X11ScreenSaverSuspend(std::optional<std::string> display = std::nullopt);
    ~X11ScreenSaverSuspend();
    void set(bool on);
    bool isSuspended() const { return x_ != nullptr; }

private:
    std::optional<std::string> display_;
    std::unique_ptr<XcbConnection> x_;
};

}  // namespace vel
