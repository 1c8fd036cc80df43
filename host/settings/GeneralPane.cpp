#include "host/settings/GeneralPane.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/settings/SettingsWidgets.hpp"
#include "host/settings/ToggleRow.hpp"
#include "host/widgets/Symbols.hpp"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION ""
#endif

namespace vel {

namespace W = SettingsWidgets;

namespace {

// Linux taskbars list windows, not applications: nothing can stay there
// once the window closes.
constexpr const char* dockUnavailable =
    "Not available on Linux: the taskbar shows Velmora Host while its window is open.";

}  // namespace

void GeneralPane::PermissionRow::show(bool granted) const {
    allowed->setVisible(granted);
    allow->setVisible(!granted);
}

GeneralPane::GeneralPane(EngineModel& model, GeneralPaneServices services, QWidget* parent)
    : QScrollArea(parent), model_(model), services_(std::move(services)) {
    auto* form = W::scrollingForm(*this);

    auto* thisMac = new QGroupBox(W::tr("This Computer"));
    auto* macRows = new QVBoxLayout(thisMac);
    keepAwake_ = new ToggleRow(W::tr("Keep computer awake"), {}, [&model](bool on) { model.setKeepAwake(on); });
    login_ = new ToggleRow(W::tr("Open at login"),
                           W::tr("Velmora Host starts quietly when you log in, so your iPhone can always connect."),
                           [this](bool on) { applyLaunchAtLogin(on); });
    login_->setObjectName("openAtLogin");
    macRows->addWidget(keepAwake_);
    macRows->addWidget(login_);
    form->addWidget(thisMac);

    auto* appears = new QGroupBox(W::tr("Where Velmora Host Appears"));
    auto* appearRows = new QVBoxLayout(appears);
    menuBar_ = new ToggleRow(W::tr("Show in menu bar"), {}, [this](bool on) {
        model_.setShowInMenuBar(on);
        if (services_.applyMenuBarVisibility) services_.applyMenuBarVisibility();
    });
    menuBar_->setObjectName("showInMenuBar");
    dock_ = new ToggleRow(W::tr("Show in Dock"), W::tr(dockUnavailable), nullptr);
    dock_->setObjectName("showInDock");
    dock_->setEnabled(false);
    appearRows->addWidget(menuBar_);
    appearRows->addWidget(dock_);
    form->addWidget(appears);

    auto* permissions = new QGroupBox(W::tr("Permissions"));
    auto* permissionRows = new QVBoxLayout(permissions);
    const auto setup = [this] {
        if (services_.actions.showSetup) services_.actions.showSetup();
    };
    screen_ = permissionRow("Screen Recording", "to show your screen on the iPhone", setup);
    screen_.row->setObjectName("screenRecording");
    accessibility_ = permissionRow("Accessibility", "to type and click from the iPhone", setup);
    accessibility_.row->setObjectName("accessibility");
    permissionRows->addWidget(screen_.row);
    permissionRows->addWidget(accessibility_.row);
    if (services_.downloads) {
        // No folder privacy settings to open here: Allow… asks again.
        downloads_ = permissionRow("Files from your iPhone", "Saved in Downloads.",
                                   [downloads = services_.downloads] { downloads->ask(); });
        downloads_->row->setObjectName("downloads");
        permissionRows->addWidget(downloads_->row);
    }
    auto* howButton = new QPushButton(W::tr("Show Me How\u2026"));
    howButton->setFlat(true);
    W::caption(howButton);
    QObject::connect(howButton, &QPushButton::clicked, this, setup);
    showMeHow_ = howButton;
    showMeHow_->setObjectName("showMeHow");
    permissionRows->addWidget(showMeHow_, 0, Qt::AlignLeft);
    form->addWidget(permissions);

    auto* about = new QGroupBox(W::tr("About"));
    auto* aboutRows = new QFormLayout(about);
    aboutRows->addRow(W::tr("Version"), W::plainLabel(VELMORA_VERSION));
    network_ = W::plainLabel({});
    network_->setObjectName("network");
    aboutRows->addRow(W::tr("Network"), network_);
    auto* updates = new QPushButton(W::tr("Check for Updates\u2026"));
    QObject::connect(updates, &QPushButton::clicked, this, [this] {
        if (services_.actions.checkForUpdates) services_.actions.checkForUpdates();
    });
    auto* updateRow = new QHBoxLayout;
    updateRow->addStretch();
    updateRow->addWidget(updates);
    aboutRows->addRow(updateRow);
    form->addWidget(about);

    auto* quitRow = new QHBoxLayout;
    auto* closed = W::textLabel("Your iPhone can't connect to this computer while Velmora Host is closed.");
    W::caption(closed);
    W::secondary(closed);
    quitRow->addWidget(closed, 1);
    auto* quit = new QPushButton(W::tr("Quit Velmora Host"));
    // The application's own quit stops the engine first; a window cannot.
    QObject::connect(quit, &QPushButton::clicked, this, [this] {
        if (services_.actions.quit) services_.actions.quit();
    });
    quitRow->addWidget(quit);
    form->addLayout(quitRow);
    form->addStretch();

    login_->setOn(services_.loginItem.enabled());
    render(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { render(state); });
    if (services_.downloads) {
        renderDownloads(services_.downloads->state.get());
        downloadsSubscription_ =
            services_.downloads->state.subscribe([this](DownloadsAccess::State state) { renderDownloads(state); });
    }
}

GeneralPane::PermissionRow GeneralPane::permissionRow(const char* title, const char* detail,
                                                      std::function<void()> allow) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::textLabel(title));
    auto* caption = W::textLabel(detail);
    W::caption(caption);
    W::secondary(caption);
    texts->addWidget(caption);
    layout->addLayout(texts, 1);
    auto* allowed = W::tinted(W::textLabel("Allowed"), W::color(Tint::green));
    allowed->setWordWrap(false);
    layout->addWidget(allowed);
    auto* button = new QPushButton(W::tr("Allow\u2026"));
    QObject::connect(button, &QPushButton::clicked, this, std::move(allow));
    layout->addWidget(button);
    return {row, allowed, button};
}

void GeneralPane::render(const EngineSnapshot& state) {
    keepAwake_->setOn(state.keepAwake);
    keepAwake_->setCaption(W::tr(MenuTexts::keepAwakeText(state.keepAwake)));
    screen_.show(state.screenRecordingGranted);
    accessibility_.show(state.accessibilityGranted);
    showMeHow_->setVisible(!(state.screenRecordingGranted && state.accessibilityGranted));
    network_->setText(QString::fromStdString(state.lanStatus));
    renderPlacement(state);
}

void GeneralPane::renderDownloads(DownloadsAccess::State state) {
    if (downloads_) downloads_->show(state == DownloadsAccess::State::allowed);
}

void GeneralPane::renderPlacement(const EngineSnapshot& state) {
    menuBar_->setOn(state.showInMenuBar);
    dock_->setOn(false);
}

void GeneralPane::applyLaunchAtLogin(bool on) {
    // What the desktop really does wins: a refused change shows as it is,
    // and the other way is tried once so the entry matches the switch.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            services_.loginItem.setEnabled(on);
        } catch (const std::exception&) {
        }
        const bool now = services_.loginItem.enabled();
        login_->setOn(now);
        if (now == on) return;
        on = now;
    }
}

void GeneralPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (event->spontaneous()) return;
    model_.refreshPermissions();
    if (services_.downloads) services_.downloads->refresh();
    const bool enabled = services_.loginItem.enabled();
    if (enabled != login_->isOn()) {
        login_->setOn(enabled);
    }
}

}  // namespace vel
