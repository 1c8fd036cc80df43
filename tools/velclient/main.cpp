// velclient: a phone on the command line, for trying a host by hand.
//
//   velclient --store DIR pair HOST[:PORT]
//   velclient --store DIR connect --lan HOST[:PORT] [--seconds N]
//
// Pairing prints the code to compare with the host's and waits for the
// answer given there; the pairing is kept in the store folder (a file store,
// like the host's), and `connect` uses it.

#include "Options.hpp"
#include "Printer.hpp"

#include "kit/base/Log.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "platform/network/LinkClassifier.hpp"

#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <pthread.h>

using namespace vel;
using namespace vel::tool;

namespace {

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

ClientInfo sessionWishes(const ClientIdentity& identity) {
    ClientInfo info;
    info.deviceName = identity.deviceName;
    info.viewportWidth = 1170;
    info.viewportHeight = 2532;
    info.appVersion = "velclient";
    return info;
}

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
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "velclient: " << error << "\n" << usage << std::endl;
        return 2;
    }
    if (std::holds_alternative<HelpCommand>(options->command)) {
        std::cout << usage << std::endl;
        return 0;
    }
    installLinkClassifier();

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
        std::cerr << "velclient: couldn't set up the store: " << e.what() << std::endl;
        return 1;
    }

    Printer printer;
    Outcome outcome;
    auto client = VelClient::make(identity);
    printer.watch(*client);
    const bool pairing = std::holds_alternative<PairCommand>(options->command);
    client->onState = [&](const ClientState& state) {
        printer.say("state " + Log::escaped(describe(state)));
        switch (state.kind()) {
            case ClientState::Case::awaitingApproval:
                printer.say("pairing code " + state.text() + " - check that the host shows the same code, then answer there");
                break;
            case ClientState::Case::failed: outcome.finish(1); break;
            case ClientState::Case::closed: outcome.finish(pairing && state.text() != "paired" ? 1 : 0); break;
            case ClientState::Case::idle: outcome.finish(0); break;
            default: break;
        }
    };
    client->onPaired = [&](const PairedHost& host) {
        try {
            store.upsert(host);
            printer.say("paired with " + Log::escaped(host.hostName) + " (" + host.hostID + "), kept in " +
                        options->store.string());
        } catch (const std::exception& e) {
            printer.say(std::string("couldn't keep the pairing: ") + e.what());
            outcome.finish(1);
        }
    };

    std::optional<double> seconds;
    if (const auto* pair = std::get_if<PairCommand>(&options->command)) {
        client->pair(pair->host);
    } else {
        const auto& connect = std::get<ConnectCommand>(options->command);
        const auto host = chooseHost(store, connect.hostID);
        if (!host) {
            std::cerr << "velclient: no paired host" << (connect.hostID ? " " + *connect.hostID : std::string())
                      << " in " << options->store << "; pair first" << std::endl;
            return 1;
        }
        printer.say("connecting to " + Log::escaped(host->hostName) + " (" + host->hostID + ")");
        seconds = connect.seconds;
        client->connect(*host, connect.route, sessionWishes(identity));
    }

    const auto started = std::chrono::steady_clock::now();
    auto lastSummary = started;
    bool leaving = false;
    for (;;) {
        if (auto status = outcome.wait(std::chrono::milliseconds(0))) {
            printer.summarise();
            return *status;
        }
        timespec tick{0, 100'000'000};
        const int caught = sigtimedwait(&signals, nullptr, &tick);
        const auto now = std::chrono::steady_clock::now();
        const bool timeUp = seconds && now - started >= std::chrono::duration<double>(*seconds);
        if ((caught > 0 || timeUp) && !leaving) {
            leaving = true;
            client->disconnect(true);
            // With nothing running, disconnect changes nothing: leave anyway.
            if (!outcome.wait(std::chrono::seconds(2))) return 0;
        }
        if (now - lastSummary >= std::chrono::seconds(5)) {
            lastSummary = now;
            printer.summarise();
        }
    }
}
