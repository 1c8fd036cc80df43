/*
 * Restarts the program by leaving a shell behind that waits for the old process to end.
 * ownExecutable and ownCommandLine read from /proc what is running now, relaunchArguments reduces
 * those words to the options worth keeping, and startRelaunch hands program and options to the
 * shell. It neither waits for the shell nor ends this process.
 */
#include "host/shell/Relaunch.hpp"

#include "kit/base/FileRead.hpp"

#include <csignal>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace vel {

bool startRelaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments, pid_t pid) {
    // The word after the script becomes $0 and the next one $1: with /opt/host, 4242 and --quiet,
    // the loop waits for 4242, and after the shift "$@" is just --quiet. Signal 0 delivers nothing
    // and only tests whether the process exists.
    static const char script[] =
        "pid=$1; shift; while /bin/kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done; exec \"$0\" \"$@\"";
    std::string program = executable.string();
    std::string pidText = std::to_string(pid);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                            program.data(), pidText.data()};
    // argv points into these strings, so copies must stay unchanged until the spawn.
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // A session of its own: the shell outlives us and our terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored and blocked signals are inherited through exec; without this set and the empty mask
    // the new program could start deaf to them.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t child = 0;
    const int result = posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

std::vector<std::string> ownCommandLine() {
    std::vector<std::string> words;
    // Far beyond any command line the host is started with.
    const auto found = readWholeFile("/proc/self/cmdline", 16 * 1024 * 1024);
    std::string current;
    // Each zero byte ends a word, so empty arguments survive: a, 0, 0, b, 0 gives "a", "" and "b".
    for (const auto byte : found.bytes) {
        if (byte != 0) {
            current.push_back(char(byte));
        } else {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    return words;
}

std::vector<std::string> relaunchArguments(const std::vector<std::string>& commandLine) {
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        if (commandLine[i] != "--launched-at-login") arguments.push_back(commandLine[i]);
    return arguments;
}

std::filesystem::path ownExecutable() {
    // With an error code passed in, a link that can't be read gives an empty path, not an
    // exception.
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace vel
