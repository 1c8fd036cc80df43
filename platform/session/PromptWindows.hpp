#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vel {

class XcbSession;

// What decides whether one window asks the user something that only the
// computer's own keyboard can answer.
struct PromptWindowInfo {
    std::string instance;  // WM_CLASS, first part
    std::string className; // WM_CLASS, second part
    bool viewable = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A viewable window larger than 40 by 40 whose WM_CLASS names an
// authentication agent or prompter (polkit agents, gcr-prompter, pinentry,
// ssh-askpass).
bool isPromptWindow(const PromptWindowInfo& window);

// Looks for such windows among the window manager's client list. Used from
// one thread (the main queue); without an X server it never finds one.
class PromptWindows {
public:
    static std::unique_ptr<PromptWindows> open(const std::optional<std::string>& display = std::nullopt);
    ~PromptWindows();
    bool promptOnScreen();

private:
    explicit PromptWindows(std::unique_ptr<XcbSession> x);
    std::unique_ptr<XcbSession> x_;
};

}  // namespace vel
