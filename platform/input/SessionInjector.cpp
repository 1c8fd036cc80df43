#include "platform/input/SessionInjector.hpp"

#include "platform/input/UnavailableInjector.hpp"
#include "platform/input/XTestInjector.hpp"
#include "platform/keyboard/InputSources.hpp"

#include <cstdlib>
#include <string>

namespace vel {

SessionInjector makeSessionInjector(std::string_view waylandDisplay, std::string_view sessionType,
                                    std::string_view display) {
    // Input needs the same X session as the keyboard layouts.
    if (auto reason = inputSourcesUnavailableReason(waylandDisplay, sessionType, display))
        return {std::make_unique<UnavailableInjector>(std::move(*reason)), false};
    try {
        return {std::make_unique<XTestInjector>(std::string(display)), true};
    } catch (const XTestConnection::Unavailable& error) {
        return {std::make_unique<UnavailableInjector>(error.description()), false};
    }
}

SessionInjector makeSessionInjector() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    return makeSessionInjector(variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY"));
}

}  // namespace vel
