/*
 * Serves a handful of session-bus methods and turns each call into one of the actions handed over
 * at construction. The method name picks the action, and the handler owns the actions for as long
 * as it is kept.
 */
#include "host/diagnostics/menu/MenuCheckListener.hpp"

namespace vel {

std::optional<std::filesystem::path> MenuCheckListener::folder(const char* variable) {
    if (!variable || !*variable) return std::nullopt;
    return std::filesystem::path(variable);
}

MenuCheckListener::MenuCheckListener(std::shared_ptr<Queue> main, Actions actions)
    : bus_(DbusBus::open(DbusBus::Kind::session)) {
    DbusBus::ServedObject object{busName, objectPath, interfaceName,
                                 {"MenuTest", "ShowWindow", "OpenMenu", "CloseMenu", "CloseWindow"}};
    service_ = bus_->serve(std::move(object), std::move(main), [actions = std::move(actions)](const std::string& method) {
        // Must match the names listed in the served object above; a name without a branch here
        // gives null and does nothing.
        const std::function<void()>* action = method == "MenuTest"     ? &actions.menuTest
                                              : method == "ShowWindow" ? &actions.showWindow
                                              : method == "OpenMenu"   ? &actions.openMenu
                                              : method == "CloseMenu"  ? &actions.closeMenu
                                              : method == "CloseWindow" ? &actions.closeWindow
                                                                        : nullptr;
        // Calling an empty std::function would throw, so an action left unset is skipped.
        if (action && *action) (*action)();
    });
}

}  // namespace vel
