/*
 * Draws one kind of snapshot per call, in a Qt application that lives just as long as the drawing.
 * The run functions differ only in the renderer they hand to drawOffscreen(), which returns 0
 * whatever was written.
 */
#include "host/diagnostics/snapshots/SnapshotRuns.hpp"

#include "host/diagnostics/snapshots/AwaySnapshots.hpp"
#include "host/diagnostics/snapshots/MenuSnapshot.hpp"
#include "host/diagnostics/snapshots/RoomSnapshot.hpp"
#include "host/diagnostics/snapshots/SetupSnapshots.hpp"
#include "host/model/LoginLaunch.hpp"
#include "host/shell/QtSetup.hpp"

#include <QApplication>

namespace vel {

namespace {

// Draws with `render` in an offscreen application of the stable look.
template <typename Render>
int drawOffscreen(Render render) {
    // The platform is picked when QApplication is constructed, so this has to come before it.
    QtSetup::offscreenBeforeApplication();
    // QApplication keeps references to argc and argv, so `arguments` is declared first and
    // outlives it.
    QtSetup::Arguments arguments;
    QApplication app(arguments.argc, arguments.argv);
    QtSetup::stableLookAfterApplication();
    render();
    return 0;
}

}  // namespace

int runMenuSnapshot(const std::filesystem::path& folder) {
    return drawOffscreen([&] {
        auto loginItem = XdgLoginItem::standard();
        renderMenuSnapshot(folder, freshEngineSnapshot(), loginItem);
    });
}

int runAwaySnapshots(const std::filesystem::path& folder) {
    return drawOffscreen([&] { renderAwaySnapshots(folder); });
}

int runSetupSnapshots(const std::filesystem::path& folder) {
    return drawOffscreen([&] { renderSetupSnapshots(folder); });
}

int runRoomSnapshot(const std::filesystem::path& folder) {
    return drawOffscreen([&] { renderRoomNoticeSnapshot(folder); });
}

}  // namespace vel
