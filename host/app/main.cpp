#include "host/app/CommandLine.hpp"
#include "host/app/StandardServices.hpp"
#include "host/cover/windows/CoverSnapshotRun.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/settings/WindowSnapshots.hpp"
#include "host/shell/ApplicationMode.hpp"
#include "host/shell/CoverTestRun.hpp"
#include "host/shell/OffscreenDrawing.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "platform/network/LinkClassifier.hpp"
#include "platform/system/DescriptorLimit.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "host/engine/SnapshotFolder.hpp"
#include "host/engine/StoreClaim.hpp"

#include <asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>

using namespace vel;

namespace {

constexpr double exitDelaySeconds = 1.5;
// How much longer the process waits for the router to drop its forward, so
// that no mapping outlives the host.
constexpr double mappingRemovalGraceSeconds = 3;

int runHeadless(const HostConfig& config, const TestHooks& hooks) {
    // Made before anything draws and ended after the engine's threads.
    OffscreenDrawing drawing;
    auto main = std::make_shared<AsioMainQueue>();
    auto services = standardServices(config, hooks, main);
    const auto engineQueue = std::dynamic_pointer_cast<SerialQueue>(services.queue);
    auto engine = HostEngine::create(config, std::move(services));

    // Each signal stops the engine and ends the process a moment later, from
    // the main queue, so the quitting work on the engine queue can finish;
    // a router mapping still being removed then gets a little longer.
    struct Exit {
        bool mappingRemoved = false;
        bool due = false;
    } exit;
    asio::signal_set signals(main->context(), SIGINT, SIGTERM);
    std::function<void(const asio::error_code&, int)> onSignal = [&](const asio::error_code& error, int) {
        if (error) return;
        engine->stop([main, &exit] {
            main->async([main, &exit] {
                exit.mappingRemoved = true;
                if (exit.due) main->stop();
            });
        });
        main->after(seconds(exitDelaySeconds), [&] {
            exit.due = true;
            if (exit.mappingRemoved) {
                main->stop();
                return;
            }
            main->after(seconds(mappingRemovalGraceSeconds), [&] { main->stop(); });
        });
        signals.async_wait(onSignal);
    };
    signals.async_wait(onSignal);

    // No phone could ever reach a host that cannot listen: say so and end.
    int status = 0;
    auto listening = engine->listenerFailure.subscribe([&](const std::optional<std::string>& failure) {
        if (!failure || status != 0) return;
        status = 1;
        Log::engine("Couldn't listen on port " + std::to_string(config.port) + ": " + *failure +
                   ". Is another Velmora Host running? --port chooses another port.");
        engine->stop();
        main->after(seconds(exitDelaySeconds), [&] { main->stop(); });
    });

    engine->start();
    main->run();
    listening.cancel();
    // The engine's connections and timers live on its queue; they go there too.
    engineQueue->sync([&] { engine.reset(); });
    return status;
}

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

}  // namespace

int main(int argc, char** argv) {
    crypto::keepLibraryUntilExit();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto action = CommandLine::parse(arguments);

    if (std::holds_alternative<CommandLine::Help>(action)) {
        std::fputs(CommandLine::help().c_str(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<CommandLine::Error>(&action)) {
        std::fprintf(stderr, "VelmoraHost: %s\n%s\n", error->message.c_str(), CommandLine::usage);
        return 2;
    }
    if (const auto* diagnostic = std::get_if<CommandLine::Diagnostic>(&action)) return runSnapshot(*diagnostic);
    if (const auto* coverTest = std::get_if<CommandLine::CoverTest>(&action)) return runCoverTest(coverTest->directory);
    HostConfig config = std::get<CommandLine::Run>(action).config;
    const TestHooks hooks = std::get<CommandLine::Run>(action).hooks;
    raiseDescriptorLimit();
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
    return runApplication(config, [&config, &hooks](std::shared_ptr<Queue> main) {
        return standardServices(config, hooks, main);
    });
}
