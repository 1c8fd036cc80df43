#pragma once

#include "platform/x11/AtomCache.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vel {

// What decides whether one window asks the user something that only the
// computer's own keyboard can answer.
struct PromptWindowInfo {
    std::uint32_t id = 0;
    std::string instance;   // WM_CLASS, first part
    std::string className;  // WM_CLASS, second part
    bool viewable = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // _NET_WM_WINDOW_OPACITY, when the window has one.
    std::optional<std::uint32_t> opacity;
};

// A viewable window larger than 40 by 40, not fully transparent, whose
// WM_CLASS names an authentication agent or prompter (polkit agents,
// gcr-prompter, pinentry, ssh-askpass); or any window in `alsoPrompts`.
bool isPromptWindow(const PromptWindowInfo& window, const std::set<std::uint32_t>& alsoPrompts = {});

// The windows a prompt could be: the window manager's clients and the
// override-redirect children of the root (agents that draw without a
// window manager). Prompts that a compositor draws itself are not windows
// and cannot be seen. Throws X11Error when the connection is lost.
std::vector<PromptWindowInfo> promptCandidates(XcbConnection& x, AtomCache& atoms);

// Whether any candidate is a prompt.
bool promptOnScreen(XcbConnection& x, AtomCache& atoms, const std::set<std::uint32_t>& alsoPrompts = {});

}  // namespace vel
