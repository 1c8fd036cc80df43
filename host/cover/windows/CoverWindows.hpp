#pragma once

#include "host/cover/CoverDisplay.hpp"
#include "host/cover/windows/CoverView.hpp"
#include "host/cover/windows/RootRestacking.hpp"
#include "platform/cover/PointerHider.hpp"
#include "platform/x11/AtomCache.hpp"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vel {

// The cover as Qt windows: one black, override-redirect window per screen,
// topmost, never focused and transparent for input (clicks reach what lies
// beneath; the phone's picture is taken without them). Override-redirect
// windows stay across desktop switches. Twice a second it looks for prompt
// windows and steps aside while one is up, so it can be answered here.
// Main thread only, with a QApplication on the xcb platform; `display` is
// the X display the application uses.
class CoverWindows final : public CoverDisplay {
public:
    explicit CoverWindows(std::optional<std::string> display = std::nullopt,
                          std::set<std::uint32_t> testPromptWindows = {});
    ~CoverWindows() override;
    CoverWindows(const CoverWindows&) = delete;
    CoverWindows& operator=(const CoverWindows&) = delete;

    void setOnChange(std::function<void(CoverWindowIDs)> onChange) override { onChange_ = std::move(onChange); }
    void setOnPrompt(std::function<void(bool)> onPrompt) override { onPrompt_ = std::move(onPrompt); }
    CoverWindowIDs cover() override;
    void uncover() override;
    void setPointerHidden(bool hidden) override;
    void setPhoneLeft(bool phoneLeft, std::optional<WallClock::time_point> locksAt) override;
    void lockRequested() override { lockRequested_ = true; }
    void lockFailed() override;

    CoverWindowIDs windowIDs() const;
    bool steppedAside() const { return steppedAside_; }
    // Whether a cover window shows now, and whether the pointer is hidden.
    bool anyWindowVisible() const;
    bool pointerHiddenNow() const { return pointer_.hidden(); }
    // Windows taken for prompts from the next check on (the self-test's panel).
    void setTestPromptWindows(std::set<std::uint32_t> windows) { testPromptWindows_ = std::move(windows); }
    // One prompt check (the timer runs it every 0.5 s).
    void stepAside();

private:
    void arrange();
    void screensChanged();
    void applyPointer();
    void somethingMoved(std::uint32_t window);
    void raiseWindows();
    void flush();

    std::optional<std::string> display_;
    std::set<std::uint32_t> testPromptWindows_;
    std::vector<std::unique_ptr<CoverView>> windows_;
    CoverState state_;
    std::function<void(CoverWindowIDs)> onChange_;
    std::function<void(bool)> onPrompt_;
    bool covering_ = false;
    bool steppedAside_ = false;
    bool pointerHidden_ = false;
    bool lockRequested_ = false;
    PointerHider pointer_;
    std::unique_ptr<XcbConnection> x_;  // prompt checks
    std::unique_ptr<AtomCache> atoms_;
    std::unique_ptr<RootRestacking> restacking_;
    QTimer promptTimer_;
    QTimer raiseLater_;
    QElapsedTimer sinceRaise_;
    std::vector<QMetaObject::Connection> screenWatch_;
};

}  // namespace vel
