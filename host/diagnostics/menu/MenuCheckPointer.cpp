/*
 * Posts pointer moves and left-button changes through an XTEST connection, flushing after each one
 * so that it doesn't wait in a buffer for later requests.
 */
#include "host/diagnostics/menu/MenuCheckPointer.hpp"

#include "platform/input/XTestConnection.hpp"

namespace vel {

namespace {
constexpr std::uint8_t leftButton = 1;
}

std::unique_ptr<MenuCheckPointer> MenuCheckPointer::open() {
    try {
        // The constructor is private, which std::make_unique can't reach, hence the plain new.
        return std::unique_ptr<MenuCheckPointer>(new MenuCheckPointer(std::make_unique<XTestConnection>("")));
    } catch (const X11Error&) {
        // Reported as "may post events false"; the test still looks.
        return nullptr;
    }
}

MenuCheckPointer::MenuCheckPointer(std::unique_ptr<XTestConnection> connection)
    : connection_(std::move(connection)) {}

// Defined here because XTestConnection is an incomplete type in the header.
MenuCheckPointer::~MenuCheckPointer() = default;

void MenuCheckPointer::move(Point point) {
    connection_->motion(point);
    connection_->flush();
}

void MenuCheckPointer::press(bool down) {
    connection_->button(leftButton, down);
    connection_->flush();
}

}  // namespace vel
