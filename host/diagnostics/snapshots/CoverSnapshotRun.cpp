/*
 * Sets up a Qt application without a screen, makes the folder and has the cover pictures drawn
 * into it. The platform variable must be set before QApplication is constructed, which reads it.
 */
#include "host/diagnostics/snapshots/CoverSnapshotRun.hpp"

#include "host/diagnostics/snapshots/CoverSnapshots.hpp"

#include <QApplication>

#include <cstdlib>
#include <system_error>

namespace vel {

int runCoverSnapshots(const std::filesystem::path& folder) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "VelmoraHost";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    renderCoverSnapshots(folder);
    return 0;
}

}  // namespace vel
