#pragma once

#include "kit/base/Queue.hpp"
#include "platform/dbus/DbusBus.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

// Lets other programs of this user drive the menu self-test of a running
// host over the session bus: /MenuTest under the name
// "com.tolven.velmora.host" answers MenuTest, ShowWindow, OpenMenu,
// CloseMenu and CloseWindow. Only the user's own programs reach the session
// bus. Each call is answered at once; its action runs on the main queue.
// Lives on the main queue as long as the application; without a session bus
// it serves nothing.
class MenuCheckListener {
public:
    static constexpr const char* environmentVariable = "VELMORA_MENU_TEST_LISTEN";
    static constexpr const char* busName = "com.tolven.velmora.host";
    static constexpr const char* objectPath = "/MenuTest";
    static constexpr const char* interfaceName = "com.tolven.velmora.host.MenuTest";

    struct Actions {
        std::function<void()> menuTest;
        std::function<void()> showWindow;
        std::function<void()> openMenu;
        std::function<void()> closeMenu;
        std::function<void()> closeWindow;
    };

    // The report folder the variable names; none when it is unset or empty.
    static std::optional<std::filesystem::path> folder(const char* variable);

    MenuCheckListener(std::shared_ptr<Queue> main, Actions actions);

private:
    std::shared_ptr<DbusBus> bus_;
    DbusBus::Service service_;
};

}  // namespace vel
