#include "platform/session/PromptWindows.hpp"

#include "platform/session/XcbSession.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vel {

namespace {

constexpr std::int64_t smallest = 40;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool namesAPrompter(const std::string& name) {
    const auto n = lower(name);
    const auto starts = [&](std::string_view prefix) { return n.rfind(prefix, 0) == 0; };
    constexpr std::array<std::string_view, 6> agents{"polkit-", "lxpolkit", "xfce-polkit", "lxqt-policykit",
                                                     "gcr-prompter", "pinentry"};
    return std::any_of(agents.begin(), agents.end(), starts) || n.find("ssh-askpass") != std::string::npos;
}

}  // namespace

bool isPromptWindow(const PromptWindowInfo& window) {
    if (!window.viewable || window.width <= smallest || window.height <= smallest) return false;
    return namesAPrompter(window.instance) || namesAPrompter(window.className);
}

std::unique_ptr<PromptWindows> PromptWindows::open(const std::optional<std::string>& display) {
    return std::unique_ptr<PromptWindows>(new PromptWindows(XcbSession::open(display)));
}

PromptWindows::PromptWindows(std::unique_ptr<XcbSession> x) : x_(std::move(x)) {}

PromptWindows::~PromptWindows() = default;

bool PromptWindows::promptOnScreen() {
    if (!x_ || x_->isLost()) return false;
    const auto clients = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"));
    if (!clients) return false;
    const auto wmClass = XCB_ATOM_WM_CLASS;
    for (const auto window : *clients) {
        PromptWindowInfo info;
        const auto names = x_->text(window, wmClass);
        if (!names) continue;
        const auto split = names->find('\0');
        info.instance = names->substr(0, split);
        if (split != std::string::npos) info.className = std::string(names->c_str() + split + 1);
        XcbBlock<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x_->get(), xcb_get_window_attributes(x_->get(), window), nullptr));
        XcbBlock<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x_->get(), xcb_get_geometry(x_->get(), window), nullptr));
        if (!attributes || !geometry) continue;
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.width = geometry->width;
        info.height = geometry->height;
        if (isPromptWindow(info)) return true;
    }
    return false;
}

}  // namespace vel
