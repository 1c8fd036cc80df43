#include "Options.hpp"

#include "kit/base/NumberText.hpp"

#include <cmath>

namespace vel::tool {

std::optional<HostAddress> parseHostAndPort(const std::string& text) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const auto number = parseInteger<std::uint16_t>(port);
    if (host.empty() || !number || *number == 0) return std::nullopt;
    return HostAddress{host, *number};
}

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    std::optional<std::string> verb;
    std::optional<HostAddress> pairWith;
    std::optional<ClientRoute> route;
    std::optional<std::string> hostID;
    std::optional<double> seconds;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        auto endpoint = [&]() -> std::optional<HostAddress> {
            auto text = value();
            if (!text) return std::nullopt;
            auto parsed = parseHostAndPort(*text);
            if (!parsed) error = "not HOST:PORT: " + *text;
            return parsed;
        };
        if (argument == "--store") {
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
            try {
                seconds = std::stod(*text);
            } catch (...) {
                seconds.reset();
            }
            if (!seconds || !std::isfinite(*seconds) || *seconds < 0) {
                error = "not a number of seconds: " + *text;
                return std::nullopt;
            }
        } else if (argument == "--lan" || argument == "--internet" || argument == "--relay") {
            auto parsed = endpoint();
            if (!parsed) return std::nullopt;
            if (argument == "--lan") route = ClientRoute::direct(*parsed);
            if (argument == "--internet") route = ClientRoute::internet(*parsed);
            if (argument == "--relay") route = ClientRoute::relay(RelayEndpoint{parsed->host, parsed->port});
        } else if (!verb && (argument == "pair" || argument == "connect")) {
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
    if (verb == "pair") {
        options.command = PairCommand{*pairWith};
    } else if (verb == "connect") {
        if (!route) {
            error = "connect needs --lan, --internet or --relay";
            return std::nullopt;
        }
        options.command = ConnectCommand{*route, hostID, seconds};
    } else {
        error = "say pair or connect";
        return std::nullopt;
    }
    return options;
}

}  // namespace vel::tool
