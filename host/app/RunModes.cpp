#include "host/app/RunModes.hpp"

#include "host/app/HeadlessMode.hpp"
#include "host/app/StandardServices.hpp"
#include "host/diagnostics/SnapshotFolder.hpp"
#include "host/diagnostics/cover/CoverTestRun.hpp"
#include "host/diagnostics/menu/MenuChecks.hpp"
#include "host/diagnostics/snapshots/CoverSnapshotRun.hpp"
#include "host/diagnostics/snapshots/SnapshotRuns.hpp"
#include "host/diagnostics/snapshots/WindowSnapshots.hpp"
#include "host/engine/StoreClaim.hpp"
#include "host/settings/SettingsWindow.hpp"
#include "host/shell/ApplicationMode.hpp"
#include "kit/base/Log.hpp"
#include "platform/network/LinkClassifier.hpp"
#include "platform/system/DescriptorLimit.hpp"
#include "platform/system/HeapRetention.hpp"
#include "platform/system/JournalLogWriter.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <variant>

namespace vel {

namespace {

// What each snapshot option draws with, and the name its failure line gives.
struct SnapshotRun {
    CommandLine::Snapshot kind;
    const char* option;
    int (*draw)(const std::filesystem::path&);
};
constexpr SnapshotRun snapshotRuns[] = {
    {CommandLine::Snapshot::cover, "--cover-snapshot", runCoverSnapshots},
    {CommandLine::Snapshot::menu, "--menu-snapshot", runMenuSnapshot},
    {CommandLine::Snapshot::window, "--window-snapshot", runWindowSnapshots},
    {CommandLine::Snapshot::anywhere, "--anywhere-snapshot", runAwaySnapshots},
    {CommandLine::Snapshot::setup, "--setup-snapshot", runSetupSnapshots},
    {CommandLine::Snapshot::room, "--room-snapshot", runRoomSnapshot},
};

int runSnapshot(const CommandLine::Diagnostic& diagnostic) {
    for (const auto& run : snapshotRuns) {
        if (run.kind != diagnostic.kind) continue;
        return drawIntoFolder(run.option, diagnostic.directory, [&] { return run.draw(diagnostic.directory); },
                              std::cerr);
    }
    std::cerr << "Velmora Host: this snapshot is not available in this build." << std::endl;
    return 1;
}

int runHost(HostConfig config, const TestHooks& hooks) {
    raiseDescriptorLimit();
    keepFreedHeapForReuse();
    // A file from the phone that meets the file size limit is answered as a
    // failed write; the signal's default would end the host instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The menu self-test never runs the engine, not even a headless one.
    if (config.menuTest && !config.headless && !desktopAvailable()) return runMenuCheckWithoutDisplay(config);
    if (!config.headless && !desktopAvailable()) {
        std::fprintf(stderr, "Velmora Host: no X display; running headless.\n");
        config.headless = true;
    }
    // The platform's back ends the kit leaves open: a headless host prints its
    // lines, a desktop one sends them to the journal (and to a terminal that
    // watches, or to standard error when no journal would keep them).
    Log::setWriter(config.headless ? nullptr : JournalLogWriter::forDesktop());
    installLinkClassifier();
    if (config.headless) {
        // Two hosts on one store would answer as one identity and write
        // over each other's pairings.
        auto store = claimStore(storeFolder(config), std::cerr);
        if (!store) return 1;
        return runHeadless(config, hooks);
    }
    return runApplication(
        config, [&config, &hooks](std::shared_ptr<Queue> main) { return standardServices(config, hooks, main); },
        SettingsWindow::make, std::make_shared<MenuChecks>());
}

// One row per thing the command line can ask for.
struct RunModes {
    int operator()(const CommandLine::Help&) const {
        std::fputs(CommandLine::help().c_str(), stdout);
        return 0;
    }
    int operator()(const CommandLine::Error& error) const {
        std::fprintf(stderr, "VelmoraHost: %s\n%s\n", error.message.c_str(), CommandLine::usage);
        return 2;
    }
    int operator()(const CommandLine::Diagnostic& diagnostic) const { return runSnapshot(diagnostic); }
    int operator()(const CommandLine::CoverTest& coverTest) const { return runCoverTest(coverTest.directory); }
    int operator()(const CommandLine::Run& run) const { return runHost(run.config, run.hooks); }
};

}  // namespace

int runMode(const CommandLine::Action& action) { return std::visit(RunModes{}, action); }

}  // namespace vel
