#include "host/app/HeadlessMode.hpp"

#include "host/app/StandardServices.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/shell/OffscreenDrawing.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"

#include <asio/signal_set.hpp>

#include <csignal>
#include <functional>

namespace vel {

namespace {

constexpr double exitDelaySeconds = 1.5;
// How much longer the process waits for the router to drop its forward, so
// that no mapping outlives the host.
constexpr double mappingRemovalGraceSeconds = 3;

}  // namespace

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
    auto listening = engine->state.subscribe([&](const EngineState& shown) {
        const auto& failure = shown.listenerFailure;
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

}  // namespace vel
