#pragma once

#include "platform/x11/PromptWindow.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

class AtomCache;
class XcbConnection;

// Looks for prompt windows (platform/x11/PromptWindow.hpp) on the display.
// Used from one thread (the main queue); without an X server it never finds
// one.
class PromptWindows {
public:
    static std::unique_ptr<PromptWindows> open(const std::optional<std::string>& display = std::nullopt);
    ~PromptWindows();
    bool promptOnScreen();

private:
    explicit PromptWindows(std::unique_ptr<XcbConnection> x);
    std::unique_ptr<XcbConnection> x_;
    std::unique_ptr<AtomCache> atoms_;
};

}  // namespace vel
