#pragma once

#include "kit/client/ClientRoute.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vel::tool {

struct HelpCommand {};
struct PairCommand {
    NetworkEndpoint host;
};
struct ConnectCommand {
    ClientRoute route;
    std::optional<std::string> hostID;  // which paired host; the newest when absent
    std::optional<double> seconds;      // how long to stay; until the host ends it when absent
    std::optional<std::filesystem::path> script;  // touches and keys to play once the session is up
    bool audio = false;                           // ask the host for its sound too
};

struct Options {
    std::filesystem::path store;
    std::string name = "velclient";
    std::variant<std::monostate, HelpCommand, PairCommand, ConnectCommand> command;
};

inline constexpr const char* usage =
    "usage: velclient --store DIR [--name NAME] pair HOST[:PORT]\n"
    "       velclient --store DIR [--name NAME] connect (--lan HOST[:PORT] | --internet HOST[:PORT] |\n"
    "                 --relay HOST[:PORT]) [--host HOSTID] [--seconds N] [--audio] [--script FILE]\n"
    "       velclient --help\n"
    "A host's port is 7701 and a relay's 7700 unless given. --audio asks for the host's sound.\n"
    "Once connected, what arrives is counted every 5 s; Ctrl+C leaves, telling the host. A script\n"
    "plays once the host has introduced itself; without --seconds velclient leaves 1 s after its last event.";

// None, with a reason in `error`, when the arguments do not make a command.
// --help (or -h) anywhere asks for the usage and nothing else.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace vel::tool
