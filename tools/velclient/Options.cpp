/*
 * Turns the command line into an Options value holding one command, or into nothing plus a reason
 * in `error`. A single loop reads the arguments from left to right and gathers them in locals,
 * since options may stand before or after the verb. What depends on the verb, such as which
 * options it accepts and whether a route is needed, is therefore settled after the loop.
 */
#include "Options.hpp"

#include "kit/base/NumberText.hpp"

#include <algorithm>
#include <cmath>

namespace vel::tool {

namespace {

// Options that only a session uses: `pair` refuses them rather than
// ignore them.
constexpr const char* connectOnly[] = {"--lan", "--internet", "--relay", "--host", "--seconds", "--audio", "--script"};

bool isConnectOnly(const std::string& option) {
    return std::find_if(std::begin(connectOnly), std::end(connectOnly),
                        [&](const char* name) { return option == name; }) != std::end(connectOnly);
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    std::optional<std::string> verb;
    std::optional<NetworkEndpoint> pairWith;
    std::optional<ClientRoute> route;
    std::optional<std::string> hostID;
    std::optional<double> seconds;
    std::optional<std::filesystem::path> script;
    bool audio = false;
    std::optional<std::string> firstConnectOption;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Takes the next argument as the current option's value by advancing the loop's own index,
        // so the loop does not read it again as an option. Whatever comes next is taken: `--name
        // --lan` sets the name to "--lan". `argument` still refers to the option itself, which
        // keeps the message right.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        // Fails in two ways, no value or an unreadable one, and `error` is set in both, so callers
        // just return.
        auto endpoint = [&]() -> std::optional<NetworkEndpoint> {
            auto text = value();
            if (!text) return std::nullopt;
            auto parsed = NetworkEndpoint::manual(*text);
            if (!parsed) error = "not an address: " + *text;
            return parsed;
        };
        // Only the first such option is kept, for the message. It cannot be refused here, because
        // `pair` may still follow, as in `--seconds 5 pair HOST`.
        if (isConnectOnly(argument) && !firstConnectOption) firstConnectOption = argument;
        if (argument == "--help" || argument == "-h") {
            // Returns before the checks below, so help needs neither --store nor a verb.
            options.command = HelpCommand{};
            return options;
        } else if (argument == "--store") {
            auto text = value();
            if (!text) return std::nullopt;
            options.store = *text;
        } else if (argument == "--name") {
            auto text = value();
            if (!text) return std::nullopt;
            options.name = *text;
        } else if (argument == "--host") {
            hostID = value();
            if (!hostID) return std::nullopt;
        } else if (argument == "--seconds") {
            auto text = value();
            if (!text) return std::nullopt;
            // Decimal seconds only: "3abc" or "0x3" is a typo, not three.
            seconds = parseDouble(*text);
            // Zero is accepted; negative, infinite and NaN values are not.
            if (!seconds || !std::isfinite(*seconds) || *seconds < 0) {
                error = "not a number of seconds: " + *text;
                return std::nullopt;
            }
        } else if (argument == "--audio") {
            audio = true;
        } else if (argument == "--script") {
            auto text = value();
            if (!text) return std::nullopt;
            std::error_code ignored;
            // The error_code overload does not throw. A path that does not exist gives false and
            // passes this check.
            if (std::filesystem::is_directory(*text, ignored)) {
                error = "--script needs a file, and " + *text + " is a folder";
                return std::nullopt;
            }
            script = *text;
        } else if (argument == "--lan" || argument == "--internet") {
            auto parsed = endpoint();
            if (!parsed) return std::nullopt;
            // --lan, --internet and --relay all write the same variable, so the last one given
            // wins.
            route = argument == "--lan" ? ClientRoute::direct(*parsed) : ClientRoute::internet(*parsed);
        } else if (argument == "--relay") {
            auto text = value();
            if (!text) return std::nullopt;
            auto relay = RelayEndpoint::parse(*text);
            if (!relay) {
                error = "not a relay address: " + *text;
                return std::nullopt;
            }
            route = ClientRoute::relay(*relay);
        } else if (!verb && (argument == "pair" || argument == "connect")) {
            // Once a verb is set, a second one falls through to the unknown argument error:
            // `connect pair` fails on "pair".
            verb = argument;
            if (argument == "pair") {
                pairWith = endpoint();
                if (!pairWith) return std::nullopt;
            }
        } else {
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    if (options.store.empty()) {
        error = "--store is required";
        return std::nullopt;
    }
    // An unset verb equals neither word, so it ends in the last branch.
    if (verb == "pair") {
        // Pairing goes to the address after `pair`, once: nothing else of a
        // session applies.
        if (firstConnectOption) {
            error = *firstConnectOption + " goes with connect, not pair";
            return std::nullopt;
        }
        // pairWith is set here: the loop returns early when `pair` has no valid address.
        options.command = PairCommand{*pairWith};
    } else if (verb == "connect") {
        if (!route) {
            error = "connect needs --lan, --internet or --relay";
            return std::nullopt;
        }
        options.command = ConnectCommand{*route, hostID, seconds, script, audio};
    } else {
        error = "say pair or connect";
        return std::nullopt;
    }
    return options;
}

}  // namespace vel::tool
