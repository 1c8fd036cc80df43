/*
 * Keeps one black window per screen above everything else while covering. Screen changes, a prompt
 * timer and a watch on root restacking drive it between `cover` and `uncover`: they rearrange the
 * windows, hide them for a prompt, or raise them again. `steppedAside_` and `lockRequested_` both
 * hold back raising, so a prompt or the screen locker can stay on top. State and the wish for a
 * hidden pointer are stored, so they can be applied again when windows are added or the cover
 * returns.
 */
#include "host/cover/windows/CoverWindows.hpp"

#include "platform/x11/PromptWindow.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

namespace vel {

namespace {

constexpr int promptCheckMs = 500;
// New windows are overtaken at most ten times a second.
constexpr int raiseEveryMs = 100;

constexpr Qt::WindowFlags coverFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                                       Qt::WindowTransparentForInput;

}  // namespace

CoverWindows::CoverWindows(std::optional<std::string> display, std::set<std::uint32_t> testPromptWindows)
    : display_(std::move(display)), testPromptWindows_(std::move(testPromptWindows)), pointer_(display_) {
    promptTimer_.setInterval(promptCheckMs);
    QObject::connect(&promptTimer_, &QTimer::timeout, [this] { stepAside(); });
    raiseLater_.setSingleShot(true);
    QObject::connect(&raiseLater_, &QTimer::timeout, [this] { raiseWindows(); });
}

CoverWindows::~CoverWindows() { uncover(); }

CoverWindowIDs CoverWindows::windowIDs() const {
    CoverWindowIDs ids;
    for (const auto& window : windows_) ids.insert(static_cast<std::uint32_t>(window->winId()));
    return ids;
}

bool CoverWindows::anyWindowVisible() const {
    for (const auto& window : windows_)
        if (window->isVisible()) return true;
    return false;
}

CoverWindowIDs CoverWindows::cover() {
    // Watches and timers are set up only on the first call; a repeated call just ends a lock
    // request and arranges the windows again, without doubling the connections.
    if (!covering_) {
        covering_ = true;
        // Captured by copy below, because the screenAdded handler outlives this call.
        const auto watchScreen = [this](QScreen* screen) {
            screenWatch_.push_back(QObject::connect(screen, &QScreen::geometryChanged, [this] { screensChanged(); }));
        };
        auto* app = qGuiApp;
        screenWatch_.push_back(QObject::connect(app, &QGuiApplication::screenAdded, [this, watchScreen](QScreen* s) {
            watchScreen(s);
            screensChanged();
        }));
        screenWatch_.push_back(QObject::connect(app, &QGuiApplication::screenRemoved, [this] { screensChanged(); }));
        for (auto* screen : QGuiApplication::screens()) watchScreen(screen);
        promptTimer_.start();
        // The connection is kept across `uncover`, and a failed opening is tried again at the next
        // cover.
        if (!x_) {
            try {
                x_ = XcbConnection::open(display_);
                atoms_ = std::make_unique<AtomCache>(*x_);
            } catch (const X11Error&) {
                // No prompts can be seen; the cover still works.
            }
        }
        restacking_ = std::make_unique<RootRestacking>(display_, [this](std::uint32_t window) { somethingMoved(window); });
    }
    lockRequested_ = false;
    arrange();
    return windowIDs();
}

void CoverWindows::uncover() {
    // The sources of later raises and rearrangements are cut off first, so none of them acts on
    // windows that are going away.
    for (auto& connection : screenWatch_) QObject::disconnect(connection);
    screenWatch_.clear();
    promptTimer_.stop();
    raiseLater_.stop();
    restacking_.reset();
    for (auto& window : windows_) window->hide();
    windows_.clear();
    covering_ = false;
    state_ = {};
    // The pointer is left to the controller, which shows it with the uncover.
    if (steppedAside_) {
        // Cleared before the callback, which tells the listener that the prompt pause is over even
        // though the cover isn't coming back. The destructor comes through here too, so the
        // callback can run during destruction.
        steppedAside_ = false;
        if (onPrompt_) onPrompt_(false);
    }
}

void CoverWindows::arrange() {
    const auto screens = QGuiApplication::screens();
    // Existing windows are reused and only the difference is made or dropped at the end: going
    // from two screens to three adds one window and keeps the other two.
    while (windows_.size() < static_cast<std::size_t>(screens.size())) {
        auto window = std::make_unique<CoverView>(nullptr, coverFlags);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
        window->setState(state_);
        windows_.push_back(std::move(window));
    }
    while (windows_.size() > static_cast<std::size_t>(screens.size())) {
        windows_.back()->hide();
        windows_.pop_back();
    }
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        auto& window = *windows_[i];
        window.setGeometry(screens[static_cast<int>(i)]->geometry());
        // While stepped aside, windows get their geometry but stay hidden until the prompt is
        // gone.
        if (!steppedAside_) {
            window.show();
            window.raise();
        }
    }
    flush();
    sinceRaise_.start();
}

void CoverWindows::screensChanged() {
    if (windows_.empty()) return;
    const auto before = windowIDs();
    arrange();
    const auto after = windowIDs();
    // A mere change of resolution normally keeps the window numbers, so nothing is reported then.
    if (after != before && onChange_) onChange_(after);
}

void CoverWindows::setPointerHidden(bool hidden) {
    pointerHidden_ = hidden;
    applyPointer();
}

void CoverWindows::applyPointer() {
    if (pointerHidden_ && !steppedAside_) {
        pointer_.hide();
    } else {
        pointer_.show();
    }
}

void CoverWindows::setPhoneLeft(bool phoneLeft, std::optional<WallClock::time_point> locksAt) {
    // A time without a departed phone is dropped, so equal situations compare equal in the views.
    state_ = {phoneLeft, phoneLeft ? locksAt : std::nullopt};
    if (!phoneLeft) lockRequested_ = false;
    for (auto& window : windows_) window->setState(state_);
}

void CoverWindows::lockFailed() {
    // Must come before the raise, which does nothing while a lock is requested.
    lockRequested_ = false;
    raiseWindows();
}

void CoverWindows::stepAside() {
    bool prompt = false;
    if (x_ && !x_->isLost()) {
        try {
            prompt = promptOnScreen(*x_, *atoms_, testPromptWindows_);
        } catch (const X11Error&) {
            // An unreadable window list has no prompts.
        }
    }
    // Acts only on a change. The timer keeps running while stepped aside, which is how the end of
    // a prompt is noticed; a lost connection counts as no prompt and brings the cover back.
    if (prompt == steppedAside_) return;
    steppedAside_ = prompt;
    const auto before = windowIDs();
    for (auto& window : windows_) {
        if (prompt) {
            window->hide();
        } else {
            window->show();
            window->raise();
        }
    }
    flush();
    applyPointer();
    const auto after = windowIDs();
    if (after != before && onChange_) onChange_(after);
    if (onPrompt_) onPrompt_(prompt);
}

void CoverWindows::somethingMoved(std::uint32_t window) {
    // The screen locker must win after a lock, and a prompt while stepped aside.
    if (windows_.empty() || steppedAside_ || lockRequested_) return;
    // Raising the cover's own windows restacks the root too; reacting to that would make it raise
    // itself over and over.
    if (windowIDs().contains(window)) return;
    if (raiseLater_.isActive()) return;
    // If the last raise was 30 ms ago, one raise is set for 70 ms from now, and moves until then
    // are served by it.
    const auto waited = sinceRaise_.isValid() ? sinceRaise_.elapsed() : raiseEveryMs;
    if (waited >= raiseEveryMs) {
        raiseWindows();
    } else {
        raiseLater_.start(static_cast<int>(raiseEveryMs - waited));
    }
}

void CoverWindows::raiseWindows() {
    // Checked again because a delayed raise can fire after a prompt came up or a lock was
    // requested.
    if (windows_.empty() || steppedAside_ || lockRequested_) return;
    for (auto& window : windows_) window->raise();
    flush();
    sinceRaise_.start();
}

// Qt sends its requests when its loop next waits; a raise must not wait that
// long, or a window mapped meanwhile (the screen locker) ends up beneath.
void CoverWindows::flush() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
}

}  // namespace vel
