#include "platform/keyboard/InputSources.hpp"

#include "platform/keyboard/UnavailableInputSources.hpp"
#include "platform/keyboard/XkbInputSources.hpp"

#include <cstdlib>

namespace vel {

std::optional<std::string> inputSourcesUnavailableReason(std::string_view waylandDisplay,
                                                         std::string_view sessionType, std::string_view display) {
    if (!waylandDisplay.empty() || sessionType == "wayland")
        return "this is a Wayland session; Velmora Host needs an Xorg session";
    if (display.empty()) return "there is no X display";
    return std::nullopt;
}

std::unique_ptr<InputSources> makeInputSources() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    const auto display = variable("DISPLAY");
    if (auto reason = inputSourcesUnavailableReason(variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), display))
        return std::make_unique<UnavailableInputSources>(std::move(*reason));
    try {
        return std::make_unique<XkbInputSources>(std::string(display));
    } catch (const XkbInputSources::Unavailable& error) {
        return std::make_unique<UnavailableInputSources>(error.description());
    }
}

}  // namespace vel
