#include "host/diagnostics/menu/MenuCheckDesktop.hpp"

#include "host/shell/HostApplication.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <cxxabi.h>

#include <typeinfo>

namespace vel {

namespace {

Rect toRect(QRect r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// The class's own name, without namespaces or enclosing classes.
std::string className(const QWidget& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::optional<std::size_t> screenIndex(const QScreen* screen) {
    const auto all = QGuiApplication::screens();
    const auto at = all.indexOf(const_cast<QScreen*>(screen));
    if (at < 0) return std::nullopt;
    return static_cast<std::size_t>(at);
}

// Qt keeps a screen's corner where the X server has it and scales the rest
// by the screen's pixel ratio; XTEST wants the X server's pixels.
Point toNative(Point point) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(int(point.x), int(point.y)));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return point;
    const QPoint corner = screen->geometry().topLeft();
    const double ratio = screen->devicePixelRatio();
    return {corner.x() + (point.x - corner.x()) * ratio, corner.y() + (point.y - corner.y()) * ratio};
}

std::optional<std::uint32_t> first(const std::optional<std::vector<std::uint32_t>>& values) {
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

}  // namespace

MenuCheckDesktop::MenuCheckDesktop() {
    x_ = XcbConnection::tryOpen();
    if (x_) atoms_ = std::make_unique<AtomCache>(*x_);
    pointer_ = MenuCheckPointer::open();
}

MenuCheckDesktop::~MenuCheckDesktop() = default;

std::vector<Rect> MenuCheckDesktop::screens() {
    std::vector<Rect> frames;
    for (const auto* screen : QGuiApplication::screens()) frames.push_back(toRect(screen->geometry()));
    return frames;
}

std::optional<Point> MenuCheckDesktop::clickPoint(const QSystemTrayIcon* icon, std::int64_t display) {
    if (!icon || !icon->isVisible()) return std::nullopt;
    const QRect frame = icon->geometry();
    if (!frame.isValid()) return std::nullopt;  // the tray keeps the place to itself
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const auto index = screenIndex(screen);
    if (!index) return std::nullopt;
    return MenuCheckLines::clickPoint(toRect(frame), screens(), *index, display);
}

std::vector<QWidget*> MenuCheckDesktop::windows() {
    std::vector<QWidget*> ordered;
    const auto widgets = QApplication::topLevelWidgets();
    // Every window without a parent, the tray's embedded icon among them
    // (which Qt's top-level list leaves out).
    for (const auto* window : QGuiApplication::allWindows()) {
        if (window->parent() || window->type() == Qt::Desktop) continue;
        for (auto* widget : widgets) {
            if (widget->windowHandle() == window) ordered.push_back(widget);
        }
    }
    return ordered;
}

std::optional<std::uint32_t> MenuCheckDesktop::desktopOf(std::uint32_t window, const char* property) {
    if (!x_) return std::nullopt;
    try {
        return first(cardinalProperty(*x_, window, atoms_->get(property)));
    } catch (const X11Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> MenuCheckDesktop::frontApp() {
    if (!x_) return std::nullopt;
    try {
        const auto active = first(cardinalProperty(*x_, x_->root(), atoms_->get("_NET_ACTIVE_WINDOW")));
        if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
        const auto wmClass = textProperty(*x_, *active, XCB_ATOM_WM_CLASS);
        if (!wmClass) return std::nullopt;
        // The class names the application; the instance stands in for a missing one.
        auto names = wmClassNames(*wmClass);
        std::string name = names.className.value_or("");
        if (name.empty()) name = std::move(names.instance);
        if (name.empty()) return std::nullopt;
        return name;
    } catch (const X11Error&) {
        return std::nullopt;
    }
}

bool MenuCheckDesktop::onCurrentDesktop(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !handle->handle()) return false;
    const auto id = static_cast<std::uint32_t>(handle->winId());
    return MenuCheckLines::onCurrentDesktop(true, desktopOf(id, "_NET_WM_DESKTOP"),
                                            x_ ? desktopOf(x_->root(), "_NET_CURRENT_DESKTOP") : std::nullopt);
}

std::vector<MenuCheckLines::WindowState> MenuCheckDesktop::windowStates() {
    std::vector<MenuCheckLines::WindowState> states;
    for (const auto* widget : windows()) states.push_back({className(*widget), widget->isVisible(), onCurrentDesktop(widget)});
    return states;
}

void closeFirstTitledWindow() {
    for (auto* widget : MenuCheckDesktop::windows()) {
        const auto type = widget->windowType();
        const bool titled = (type == Qt::Window || type == Qt::Dialog) &&
                            !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
        if (widget->isVisible() && titled) {
            widget->close();
            return;
        }
    }
}

MenuCheck::Hooks menuCheckHooks(HostApplication& application, std::shared_ptr<const bool> alive,
                                std::function<void(std::vector<std::string>)> finish) {
    auto desktop = std::make_shared<MenuCheckDesktop>();
    MenuCheck::Hooks hooks;
    hooks.clickPoint = [&application](std::int64_t display) {
        return MenuCheckDesktop::clickPoint(application.statusItem(), display);
    };
    hooks.state = [&application, desktop] {
        MenuCheckLines::State state;
        auto& popover = application.popover();
        const QWidget* window = popover.window();
        state.clicks = popover.clicks();
        state.shown = popover.shown();
        state.visible = window && window->isVisible();
        state.onThisDesktop = desktop->onCurrentDesktop(window);
        if (window && window->windowHandle()) {
            state.frame = toRect(window->frameGeometry());
            state.display = screenIndex(window->screen());
        }
        state.frontApp = desktop->frontApp();
        if (const auto* icon = application.statusItem(); icon && icon->geometry().isValid()) {
            state.iconWindow = toRect(icon->geometry());
            // The tray shows its icons on every desktop.
            state.iconOnThisDesktop = icon->isVisible();
        }
        state.policy = application.window().activationPolicy().current() == Activation::accessory ? 1 : 0;
        state.windows = desktop->windowStates();
        return state;
    };
    hooks.startLine = [desktop] { return MenuCheckLines::start(desktop->frontApp(), MenuCheckDesktop::screens()); };
    hooks.openMenu = [&application] { application.openMenu(); };
    hooks.closeMenu = [&application] { application.popover().close(); };
    hooks.mayPost = desktop->pointer() != nullptr;
    hooks.move = [desktop](Point point) { desktop->pointer()->move(toNative(point)); };
    hooks.press = [desktop](bool down) { desktop->pointer()->press(down); };
    hooks.finish = std::move(finish);
    hooks.alive = std::move(alive);
    return hooks;
}

}  // namespace vel
