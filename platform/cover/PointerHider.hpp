#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vel {

class XcbConnection;

// Hides the pointer on this computer's own screen while the cover is up and
// the phone draws its own. The X server keeps the hide only as long as the
// connection that asked for it, so the hider keeps its connection open: a
// host that dies gives the pointer back by itself. At most one hide is
// applied, and capture is told not to draw the pointer meanwhile. Lives on
// the main queue; where the display cannot hide it, the pointer stays.
class PointerHider {
public:
    explicit PointerHider(std::optional<std::string> display = std::nullopt);
    ~PointerHider();
    PointerHider(const PointerHider&) = delete;
    PointerHider& operator=(const PointerHider&) = delete;

    void hide();
    void show();
    bool hidden() const { return hidden_; }

private:
    std::optional<std::string> display_;
    std::unique_ptr<XcbConnection> x_;
    bool hidden_ = false;
};

}  // namespace vel
