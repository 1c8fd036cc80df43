/*
 * Answers whether a prompt is on screen over a connection it opens once; a missing, lost or
 * failing X server counts as no prompt.
 */
#include "platform/session/PromptWindows.hpp"

#include "platform/x11/AtomCache.hpp"
#include "platform/x11/XcbConnection.hpp"

namespace vel {

std::unique_ptr<PromptWindows> PromptWindows::open(const std::optional<std::string>& display) {
    std::unique_ptr<XcbConnection> x;
    try {
        x = XcbConnection::open(display);
    } catch (const X11Error&) {
        // No display: nothing can be asked on it either.
    }
    return std::unique_ptr<PromptWindows>(new PromptWindows(std::move(x)));
}

PromptWindows::PromptWindows(std::unique_ptr<XcbConnection> x)
    : x_(std::move(x)), atoms_(x_ ? std::make_unique<AtomCache>(*x_) : nullptr) {}

// AtomCache and XcbConnection must be complete where their unique_ptrs are destroyed; the header
// only forward-declares them.
PromptWindows::~PromptWindows() = default;

bool PromptWindows::promptOnScreen() {
    if (!x_ || x_->isLost()) return false;
    try {
        return vel::promptOnScreen(*x_, *atoms_);
    } catch (const X11Error&) {
        return false;
    }
}

}  // namespace vel
