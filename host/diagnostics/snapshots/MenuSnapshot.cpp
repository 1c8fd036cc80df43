/*
 * Draws the popover's menu off screen from an engine model that no running engine feeds, and
 * builds the snapshot of saved settings that such a model can start from. One model serves all
 * pictures: it is drawn as given, then switched to the away-stopped look and drawn at two height
 * limits.
 */
#include "host/diagnostics/snapshots/MenuSnapshot.hpp"

#include "host/engine/settings/Settings.hpp"
#include "host/model/DetachedEngineModel.hpp"
#include "host/model/MenuTexts.hpp"
#include "host/shell/AwayPreview.hpp"
#include "host/shell/HostMenuView.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/system/MachineName.hpp"
#include "platform/system/UserDefaults.hpp"

#include <QApplication>
#include <QImage>
#include <QPixmap>

namespace vel {

namespace {

constexpr int smallScreenHeight = 600;

void renderMenuImage(const char* name, EngineModel& model, LoginItem& loginItem, const std::filesystem::path& folder,
                     int maxHeight) {
    HostMenuView view(model, loginItem, true, {});
    view.setMaxHeight(maxHeight);
    // Showing the view gives it its layout as if it were open, while this attribute keeps it from
    // appearing on the screen. The events queued by show are then handled before the grab.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    view.hide();
    // A null image has nothing to save, so its file is left out.
    if (image.isNull()) return;
    image.save(QString::fromStdString((folder / name).string()), "PNG");
}

}  // namespace

EngineSnapshot freshEngineSnapshot() {
    HostConfig config;
    config.headless = true;
    const UserDefaults defaults(UserDefaults::standardFile());
    const auto settings = readSettings(defaults, config);
    EngineSnapshot state;
    // A computer whose name can't be read still gets a label in the picture.
    state.hostName = machineName(*DbusBus::open(DbusBus::Kind::system)).value_or("Computer");
    state.relayAddress = settings.relayAddress;
    // Kept beside the saved address because the snapshot carries both: what the user entered and
    // what it comes to.
    state.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(settings.relayAddress);
    state.remoteAccess = settings.remoteAccess;
    state.shareAudio = settings.shareAudio;
    state.shareClipboard = settings.shareClipboard;
    state.lockScreenOnPhone = settings.lockScreenOnPhone;
    state.coverScreen = settings.coverScreen;
    state.keepAwake = settings.keepAwake;
    state.reachAnywhere = settings.reachAnywhere;
    state.showInMenuBar = storedValue(defaults, settings::showInMenuBar);
    state.showInDock = storedValue(defaults, settings::showInDock);
    return state;
}

void renderMenuSnapshot(const std::filesystem::path& folder, const EngineSnapshot& fresh, LoginItem& loginItem) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    DetachedEngineModel model(fresh);
    renderMenuImage("menu.png", model, loginItem, folder, QWIDGETSIZE_MAX);
    // Changes the shared model for good, so the ordinary menu has to be drawn before this.
    model.show(awayStoppedPreview(fresh));
    renderMenuImage("menu-stopped.png", model, loginItem, folder, QWIDGETSIZE_MAX);
    // Same content as the picture before, with the height capped at 600 instead of Qt's largest
    // widget size.
    renderMenuImage("menu-stopped-small-screen.png", model, loginItem, folder, smallScreenHeight);
}

}  // namespace vel
