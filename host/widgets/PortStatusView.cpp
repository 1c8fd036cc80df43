/*
 * Shows one port mapping status as text, with a copyable address when the router forwards and with
 * buttons that fit the problem. The constructor builds everything once from the status:
 * buttonsFor() picks the buttons, title() names them, and the Actions passed in say what a click
 * does. standardActions() supplies the actions for the browser and clipboard. AwayStoppedSection
 * puts a warning line above the same view.
 */
#include "host/widgets/PortStatusView.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/widgets/MenuStyle.hpp"
#include "host/widgets/Symbols.hpp"
#include "platform/network/DefaultGateway.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef VELMORA_ROUTER_HELP_URL
// Must be a string literal, since routerHelpURL() returns it as a std::string.
#define VELMORA_ROUTER_HELP_URL ""
#endif

namespace vel {

namespace {

// Every button but openRouterSettings counts as help, matching the constructor, which gives those
// buttons openRouterHelp. A new kind of button would need both places looked at.
bool isHelp(PortStatusView::Button button) { return button != PortStatusView::Button::openRouterSettings; }

void openHelp() {
    const auto help = PortStatusView::routerHelpURL();
    if (!help.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(help)));
}

}  // namespace

std::vector<PortStatusView::Button> PortStatusView::buttonsFor(const PortMapperStatus& status) {
    using Kind = PortMapperStatus::Kind;
    switch (status.kind) {
        case Kind::failed: return {Button::openRouterSettings, Button::howToTurnItOn};
        case Kind::blocked:
            // With a shared address the router's settings are not offered, only the explanation;
            // other blockers get both buttons.
            if (status.blocker == PortMapping::Blocker::sharedAddress) return {Button::learnMore};
            return {Button::openRouterSettings, Button::learnMore};
        case Kind::mapped:
        case Kind::off:
        case Kind::working: return {};
    }
    return {};
}

const char* PortStatusView::title(Button button) {
    switch (button) {
        case Button::openRouterSettings: return "Open Router Settings";
        case Button::howToTurnItOn: return "How to Turn It On";
        case Button::learnMore: return "Learn More";
    }
    return "";
}

std::string PortStatusView::addressText(const std::string& address, std::uint16_t port) {
    return address + ":" + std::to_string(port);
}

std::string PortStatusView::routerHelpURL() { return VELMORA_ROUTER_HELP_URL; }

PortStatusView::Actions PortStatusView::standardActions() {
    Actions actions;
    actions.copyInternetAddress = [](const std::string& address, std::uint16_t port) {
        auto* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(addressText(address, port)));
    };
    actions.openRouterSettings = [] {
        // The gateway comes from the kernel's route table as a dotted
        // address, so it can only ever name a host.
        if (const auto gateway = defaultGateway()) {
            // Built from parts instead of parsed from a string, so the gateway text can fill only
            // the host.
            QUrl url;
            url.setScheme("http");
            url.setHost(QString::fromStdString(*gateway));
            if (url.isValid()) {
                QDesktopServices::openUrl(url);
                return;
            }
        }
        // Reached when there is no gateway or its URL is not valid; a URL handed to the browser
        // has already returned above.
        openHelp();
    };
    actions.openRouterHelp = openHelp;
    return actions;
}

// Adds up to three parts from top to bottom: the text, the address row for a mapped status, and
// the buttons. It keeps no reference to the status or the actions, so both may go away once it
// returns.
PortStatusView::PortStatusView(const PortMapperStatus& status, Actions actions, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* text = MenuStyle::label(MenuTexts::portStatusText(status), MenuStyle::Text::caption2, true, true);
    text->setObjectName("portStatusText");
    stack->addWidget(text);

    if (status.kind == PortMapperStatus::Kind::mapped) {
        auto* row = new QWidget;
        row->setObjectName("addressRow");
        row->setToolTip("Your iPhone gets this address on its own. If it can't, paste it in Velmora on your iPhone: "
                        "Settings → Your computers → this computer → Advanced → Direct address.");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(MenuStyle::label("Internet address", MenuStyle::Text::caption, true));
        auto* address = MenuStyle::label(addressText(status.address, status.port), MenuStyle::Text::caption);
        address->setObjectName("internetAddress");
        // Changes a copy of the label's font, so the caption size stays and only the family
        // differs.
        auto digits = address->font();
        digits.setFamily("monospace");
        address->setFont(digits);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(address);
        line->addStretch(1);
        auto* copy = new QPushButton("Copy");
        copy->setObjectName("copy");
        // Captures copies of the function and the status, because the click comes long after the
        // constructor's parameters are gone. With this as context, the connection ends with the
        // view.
        QObject::connect(copy, &QPushButton::clicked, this, [copyIt = actions.copyInternetAddress, status] {
            if (copyIt) copyIt(status.address, status.port);
        });
        line->addWidget(copy);
        stack->addWidget(row);
    }

    auto buttons = buttonsFor(status);
    // Without a help page in this build, a help button would lead nowhere.
    if (routerHelpURL().empty()) std::erase_if(buttons, isHelp);
    // Leaves before an empty row could add spacing under the text. For example, a status blocked
    // by a shared address starts with learnMore alone; where help buttons are removed, nothing
    // remains and only the text shows.
    if (buttons.empty()) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // This stretch and the one after the loop share the spare width equally, which centres the
    // buttons.
    row->addStretch(1);
    for (const auto button : buttons) {
        auto* push = new QPushButton(title(button));
        // Copied per button for the click; an empty function leaves the button visible but without
        // effect.
        const auto run = button == Button::openRouterSettings ? actions.openRouterSettings : actions.openRouterHelp;
        QObject::connect(push, &QPushButton::clicked, this, [run] {
            if (run) run();
        });
        row->addWidget(push);
    }
    row->addStretch(1);
    stack->addLayout(row);
}

AwayStoppedSection::AwayStoppedSection(const PortMapperStatus& status, PortStatusView::Actions actions,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* label = new QWidget;
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", 14, QColor(255, 149, 0)));
    line->addWidget(icon);
    auto* title = MenuStyle::label("Away from home stopped working", MenuStyle::Text::subheadline);
    line->addWidget(title);
    line->addStretch(1);
    stack->addWidget(label);
    // The layout makes this section the view's parent, so the view is deleted with it.
    stack->addWidget(new PortStatusView(status, std::move(actions)));
}

}  // namespace vel
