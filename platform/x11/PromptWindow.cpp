/*
 * Finds out whether a password or permission prompt is on the screen. The windows a prompt could
 * be are gathered from the X server into plain descriptions, and a separate test that needs no
 * connection judges each one by its id, size, visibility and class names. Nothing is kept between
 * calls, so each answer reflects the windows as they were while being read.
 */
#include "platform/x11/PromptWindow.hpp"

#include "platform/x11/WindowProperties.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vel {

namespace {

// Exclusive, in pixels: a side of 40 is rejected, 41 passes.
constexpr std::int64_t smallest = 40;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Case is ignored, and most names need only match at the start: "Pinentry-gtk-2" becomes
// "pinentry-gtk-2" and matches "pinentry". ssh-askpass may stand anywhere, since its variants put
// their own word in front, as in "x11-ssh-askpass".
bool namesAPrompter(const std::string& name) {
    const auto n = lower(name);
    const auto starts = [&](std::string_view prefix) { return n.rfind(prefix, 0) == 0; };
    constexpr std::array<std::string_view, 6> agents{"polkit-", "lxpolkit", "xfce-polkit", "lxqt-policykit",
                                                     "gcr-prompter", "pinentry"};
    return std::any_of(agents.begin(), agents.end(), starts) || n.find("ssh-askpass") != std::string::npos;
}

}  // namespace

bool isPromptWindow(const PromptWindowInfo& window, const std::set<std::uint32_t>& alsoPrompts) {
    // Comes before the other tests, so a listed window counts even when it is unmapped, tiny or
    // transparent.
    if (alsoPrompts.contains(window.id)) return true;
    if (!window.viewable || window.width <= smallest || window.height <= smallest) return false;
    if (window.opacity && *window.opacity == 0) return false;
    return namesAPrompter(window.instance) || namesAPrompter(window.className);
}

std::vector<PromptWindowInfo> promptCandidates(XcbConnection& x, AtomCache& atoms) {
    std::vector<xcb_window_t> windows;
    // Without a window manager that keeps this list the property is missing, and only the root's
    // children are looked at.
    if (auto clients = cardinalProperty(x, x.root(), atoms.get("_NET_CLIENT_LIST_STACKING"))) {
        windows.assign(clients->begin(), clients->end());
    }
    std::vector<xcb_window_t> children;
    if (auto tree = x.reply(xcb_query_tree_reply, xcb_query_tree(x.get(), x.root()))) {
        const auto* first = xcb_query_tree_children(tree.get());
        children.assign(first, first + xcb_query_tree_children_length(tree.get()));
    }
    const auto opacity = atoms.get("_NET_WM_WINDOW_OPACITY");
    std::vector<PromptWindowInfo> found;
    const auto describe = [&](xcb_window_t window, bool onlyOverrideRedirect) {
        auto attributes = x.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x.get(), window));
        // A window can vanish between the listing and this request; it then has no reply and is
        // left out.
        if (!attributes || (onlyOverrideRedirect && !attributes->override_redirect)) return;
        auto geometry = x.reply(xcb_get_geometry_reply, xcb_get_geometry(x.get(), window));
        if (!geometry) return;
        PromptWindowInfo info;
        info.id = window;
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.width = geometry->width;
        info.height = geometry->height;
        if (auto bytes = textProperty(x, window, XCB_ATOM_WM_CLASS)) {
            auto names = wmClassNames(*bytes);
            info.instance = std::move(names.instance);
            info.className = names.className.value_or("");
        }
        // A window without the property keeps an empty opacity, which isPromptWindow does not
        // treat as transparent.
        if (auto values = cardinalProperty(x, window, opacity); values && !values->empty()) info.opacity = values->front();
        found.push_back(std::move(info));
    };
    for (const auto window : windows) describe(window, false);
    for (const auto window : children) {
        // Skips windows already described as clients, so none is reported twice. Ordinary children
        // are left to the client list; only override-redirect ones, which the window manager does
        // not handle, are added.
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) describe(window, true);
    }
    return found;
}

bool promptOnScreen(XcbConnection& x, AtomCache& atoms, const std::set<std::uint32_t>& alsoPrompts) {
    const auto candidates = promptCandidates(x, atoms);
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const PromptWindowInfo& window) { return isPromptWindow(window, alsoPrompts); });
}

}  // namespace vel
