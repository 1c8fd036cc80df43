// velclient: a phone on the command line, for trying a host by hand.
//
//   velclient --store DIR pair HOST[:PORT]
//   velclient --store DIR connect --lan HOST[:PORT] [--seconds N] [--script FILE]
//
// Pairing prints the code to compare with the host's and waits for the
// answer given there; the pairing is kept in the store folder (a file store,
// like the host's), and `connect` uses it. A script of touches and key
// presses plays through the phone's own touch engines, keyboard and touch
// bar once the host has sent its hostInfo.

#include "KeyboardLines.hpp"
#include "Options.hpp"
#include "Printer.hpp"
#include "ScriptPlayer.hpp"
#include "Texts.hpp"
#include "TouchLines.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "platform/network/LinkClassifier.hpp"

#include <condition_variable>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <mutex>
#include <pthread.h>

using namespace vel;
using namespace vel::tool;

namespace {

// How often what arrived is counted, and how long a goodbye may take to
// leave (the channel's quarter second and the connection's close).
constexpr auto countEvery = std::chrono::seconds(5);
constexpr auto goodbyeLimit = std::chrono::seconds(8);

// Set from the client's queue when the run has come to an end.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int> status;

    void finish(int code) {
        std::lock_guard lock(mutex);
        if (!status) status = code;
        changed.notify_all();
    }
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, timeout, [&] { return status.has_value(); });
        return status;
    }
};

ClientInfo sessionWishes(const ClientIdentity& identity, bool audio) {
    ClientInfo info;
    info.audio = audio;
    info.deviceName = identity.deviceName;
    info.viewportWidth = 1170;
    info.viewportHeight = 2532;
    info.appVersion = "velclient";
    return info;
}

// When the script's clock started: the first hostInfo, from the client's queue.
struct ScriptClock {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> start;

    void startOnce() {
        std::lock_guard lock(mutex);
        if (!start) start = std::chrono::steady_clock::now();
    }
    std::optional<std::chrono::steady_clock::time_point> started() {
        std::lock_guard lock(mutex);
        return start;
    }
};

std::optional<std::string> readScript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::chrono::steady_clock::duration scriptSeconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// What the run has seen so far, from the client's queue for the main thread.
struct RunProgress {
    std::mutex mutex;
    Texts::Progress progress;
    std::optional<std::chrono::steady_clock::time_point> connectedAt;

    template <typename Change>
    Texts::Progress update(Change change) {
        std::lock_guard lock(mutex);
        change(progress);
        if (progress.connected && !connectedAt) connectedAt = std::chrono::steady_clock::now();
        return progress;
    }
    std::optional<std::chrono::steady_clock::time_point> connected() {
        std::lock_guard lock(mutex);
        return connectedAt;
    }
};

// Lines the kit logs on its own (a relay dial, a store) carry this tool's
// tag, never the host's.
class ToolLogWriter final : public LogWriter {
public:
    void write(std::string_view, std::string_view line) override {
        std::fprintf(stdout, "[velclient] %.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
    }
};

// Set once the goodbye has left and the connection is over.
struct Goodbye {
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;

    void done() {
        std::lock_guard lock(mutex);
        gone = true;
        changed.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return gone; });
    }
};

std::optional<PairedHost> chooseHost(const PairingStore& store, const std::optional<std::string>& hostID) {
    const auto hosts = store.pairedHosts();
    if (hosts.empty()) return std::nullopt;
    if (!hostID) return hosts.back();
    for (const auto& host : hosts)
        if (host.hostID == *hostID) return host;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    crypto::keepLibraryUntilExit();
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "velclient: " << Log::escaped(error) << "\n" << usage << std::endl;
        return 2;
    }
    if (std::holds_alternative<HelpCommand>(options->command)) {
        std::cout << usage << std::endl;
        return 0;
    }
    Log::setWriter(std::make_shared<ToolLogWriter>());
    installLinkClassifier();

    // The whole script is read before anything connects, so a bad line costs
    // no session.
    Printer printer;
    std::unique_ptr<ScriptPlayer> script;
    std::uint64_t scriptEvents = 0;
    // Where the script's events go once there is a client.
    std::function<void(const InputEvent&)> toHost;
    if (const auto* connect = std::get_if<ConnectCommand>(&options->command); connect && connect->script) {
        const auto text = readScript(*connect->script);
        if (!text) {
            std::cerr << "velclient: couldn't read the script " << Log::escaped(connect->script->string()) << "\n"
                      << usage << std::endl;
            return 2;
        }
        script = std::make_unique<ScriptPlayer>();
        const auto send = [&](const InputEvent& event) {
            ++scriptEvents;
            if (toHost) toHost(event);
        };
        script->add<TouchLines>(send, [&](TouchFeedback feedback) {
            printer.say("feedback " + std::string(name(feedback)));
        });
        script->add<KeyboardLines>(send);
        try {
            script->load(*text);
        } catch (const ScriptError& error) {
            std::cerr << "velclient: " << Log::escaped(error.description()) << std::endl;
            return 2;
        }
    }

    // Signals wait for the main thread alone; the client's thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PairingStore store(std::make_shared<FileSecretStore>(options->store));
    ClientIdentity identity;
    try {
        identity = store.clientIdentity(options->name);
    } catch (const std::exception& e) {
        std::cerr << "velclient: couldn't set up the store: " << Log::escaped(e.what()) << std::endl;
        return 1;
    }

    Outcome outcome;
    ScriptClock scriptClock;
    RunProgress progress;
    Goodbye goodbye;
    const bool pairing = std::holds_alternative<PairCommand>(options->command);
    progress.update([&](Texts::Progress& p) { p.pairing = pairing; });
    auto clientServices = VelClient::standardServices();
    const auto clientQueue = std::dynamic_pointer_cast<SerialQueue>(clientServices.queue);
    auto client = VelClient::make(identity, std::move(clientServices));
    // The client lives on its queue: it is let go there, after what it still
    // had to send, so nothing is cut off or left behind when main returns.
    const auto leave = [&](int status) {
        if (progress.connected()) printer.summarise("since the last count");
        if (clientQueue) clientQueue->sync([&] { client.reset(); });
        return status;
    };
    printer.watch(*client);
    toHost = [sender = client.get()](const InputEvent& event) { sender->send(event); };
    client->onReached = [&, print = client->onReached] {
        progress.update([](Texts::Progress& p) { p.reached = true; });
        if (print) print();
    };
    if (script) {
        auto print = client->onHostInfo;
        client->onHostInfo = [&, print](const HostInfo& info) {
            if (print) print(info);
            scriptClock.startOnce();
        };
    }
    const std::string storeText = options->store.string();
    client->onState = [&](const ClientState& state) {
        const auto seen = progress.update([&](Texts::Progress& p) {
            if (state.kind() == ClientState::Case::awaitingApproval) p.awaiting = true;
            if (state.kind() == ClientState::Case::connected) p.connected = true;
        });
        if (const auto line = Texts::progressLine(state)) printer.say(*line);
        if (const auto ending = Texts::ending(state, seen, storeText)) {
            printer.say(ending->line);
            outcome.finish(ending->status);
        }
    };
    client->onPaired = [&](const PairedHost& host) {
        try {
            store.upsert(host);
            printer.say("paired with " + Log::escaped(host.hostName) + " (" + Log::escaped(host.hostID) +
                        "), kept in " + Log::escaped(storeText));
        } catch (const std::exception& e) {
            // Said as the run's ending, which comes next, in place of "paired".
            progress.update([&](Texts::Progress& p) { p.notKept = e.what(); });
        }
    };

    std::optional<double> seconds;
    bool wantsSound = false;
    if (const auto* pair = std::get_if<PairCommand>(&options->command)) {
        client->pair(pair->host);
    } else {
        const auto& connect = std::get<ConnectCommand>(options->command);
        const auto host = chooseHost(store, connect.hostID);
        if (!host) {
            std::cerr << "velclient: no paired host"
                      << (connect.hostID ? " " + Log::escaped(*connect.hostID) : std::string()) << " in "
                      << Log::escaped(storeText) << "; pair first" << std::endl;
            return leave(1);
        }
        printer.say("connecting to " + Log::escaped(host->hostName) + " (" + Log::escaped(host->hostID) + ")");
        seconds = connect.seconds;
        wantsSound = connect.audio;
        client->connect(*host, connect.route, sessionWishes(identity, connect.audio));
    }

    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lastSummary;
    bool leaving = false;
    bool scriptOver = false;
    bool toldNoSound = false;
    for (;;) {
        if (auto status = outcome.wait(std::chrono::milliseconds(0))) {
            // A goodbye of ours leaves before the process does.
            if (leaving) goodbye.wait(goodbyeLimit);
            return leave(*status);
        }
        // The script plays on the main thread, at its own pace from the first hostInfo.
        auto wait = std::chrono::steady_clock::duration(std::chrono::milliseconds(100));
        const auto scriptStart = script ? scriptClock.started() : std::nullopt;
        if (scriptStart && !leaving) {
            script->playUntil(std::chrono::duration<double>(std::chrono::steady_clock::now() - *scriptStart).count());
            if (const auto due = script->nextDue()) {
                wait = std::min(wait, *scriptStart + scriptSeconds(*due) - std::chrono::steady_clock::now());
            } else if (!scriptOver) {
                scriptOver = true;
                printer.say("script played: " + std::to_string(scriptEvents) + " events");
            }
        }
        const auto waitNs = std::max<std::int64_t>(0, std::chrono::nanoseconds(wait).count());
        timespec tick{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
        const int caught = sigtimedwait(&signals, nullptr, &tick);
        const auto now = std::chrono::steady_clock::now();
        bool timeUp = seconds && now - started >= std::chrono::duration<double>(*seconds);
        // Without a length of its own, a run with a script ends a second after the script's last event.
        if (!seconds && scriptOver && scriptStart)
            timeUp = now >= *scriptStart + scriptSeconds(script->lastPlayed().value_or(0) + 1.0);
        if ((caught > 0 || timeUp) && !leaving) {
            leaving = true;
            client->disconnect(true, [&goodbye] { goodbye.done(); });
            // With nothing running, disconnect changes nothing: leave anyway.
            if (!outcome.wait(std::chrono::seconds(2))) {
                goodbye.wait(goodbyeLimit);
                return leave(0);
            }
        }
        // The counts come every 5 s of a session, nothing included.
        const auto connectedAt = progress.connected();
        if (connectedAt && !lastSummary) lastSummary = *connectedAt;
        if (lastSummary && now - *lastSummary >= countEvery) {
            lastSummary = *lastSummary + countEvery;
            printer.summarise("in the last 5 s");
        }
        if (wantsSound && !toldNoSound && connectedAt && now - *connectedAt >= countEvery && !printer.heardSound()) {
            toldNoSound = true;
            printer.say(Texts::noSound(5));
        }
    }
}
