#pragma once

#include "kit/reach/PortMapperStatus.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace vel {

// What the router's port forwarding means for the user, with the action
// that fits it: the text, the internet address to copy while the router
// forwards, and the router's settings or the help page. A view of one
// status, rebuilt by its parent when the status changes. Main thread.
class PortStatusView : public QWidget {
public:
    enum class Button { openRouterSettings, howToTurnItOn, learnMore };

    // What the buttons do; the defaults open the router's page (or the help
    // page) in the browser and put the address on the clipboard.
    struct Actions {
        std::function<void(const std::string& address, std::uint16_t port)> copyInternetAddress;
        std::function<void()> openRouterSettings;
        std::function<void()> openRouterHelp;
    };

    explicit PortStatusView(const PortMapperStatus& status, Actions actions = standardActions(),
                            QWidget* parent = nullptr);

    // The buttons a status offers, before any is hidden for want of a help page.
    static std::vector<Button> buttonsFor(const PortMapperStatus& status);
    static const char* title(Button button);
    // "203.0.113.24:7701": the address and the port as the phone takes them.
    static std::string addressText(const std::string& address, std::uint16_t port);
    // The web page on router setup; empty in a build without one, and then
    // no help button shows.
    static std::string routerHelpURL();
    static Actions standardActions();
};

// The warning at the top of the menu while away access has stopped
// working, over the explanation of the same status. Main thread.
class AwayStoppedSection : public QWidget {
public:
    explicit AwayStoppedSection(const PortMapperStatus& status,
                                PortStatusView::Actions actions = PortStatusView::standardActions(),
                                QWidget* parent = nullptr);
};

}  // namespace vel
