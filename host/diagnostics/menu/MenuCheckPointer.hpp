#pragma once

#include "kit/base/Geometry.hpp"

#include <memory>

namespace vel {

class XTestConnection;

// The menu self-test's pointer: absolute moves and left-button presses
// posted through XTEST, whose core devices the cover's watch of local input
// knows as the host's own. Main queue; one per test. None when the display
// cannot take posted input.
class MenuCheckPointer {
public:
    static std::unique_ptr<MenuCheckPointer> open();
    ~MenuCheckPointer();
    MenuCheckPointer(const MenuCheckPointer&) = delete;
    MenuCheckPointer& operator=(const MenuCheckPointer&) = delete;

    // In X root coordinates.
    void move(Point point);
    void press(bool down);

private:
    explicit MenuCheckPointer(std::unique_ptr<XTestConnection> connection);
    std::unique_ptr<XTestConnection> connection_;
};

}  // namespace vel
