/*
 * Starts a program cut off from the host's session, signals and descriptors. The attributes and
 * file actions are prepared first, then the argument array is built and the program spawned, and a
 * detached thread waits for its end. Failures in preparing and in spawning both surface as
 * SpawnError.
 */
#include "platform/apps/DetachedProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vel {

namespace {

// The spawn attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would have its destructor release the same attributes and actions a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The posix_spawn functions return the error number instead of setting errno, so result itself
// goes to strerror.
void check(int result, const char* what) {
    if (result != 0) throw SpawnError(std::string("Couldn't prepare the program's start (") + what + "): " + std::strerror(result));
}

}  // namespace

void spawnDetached(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    if (arguments.empty() || arguments.front().empty()) throw SpawnError("No program to start");
    SpawnSetup setup;
    // What the host blocks or ignores is its own business, not the app's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    check(posix_spawnattr_setsigmask(&setup.attributes, &none), "signal mask");
    check(posix_spawnattr_setsigdefault(&setup.attributes, &all), "signal defaults");
    // The mask and the default set stored above take effect only when their flags are set here.
    check(posix_spawnattr_setflags(&setup.attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
          "flags");
    // File actions run in the child in the order they are added: the standard streams are replaced
    // first, then everything from 3 up is closed, then the folder changes.
    for (int descriptor : {0, 1, 2}) {
        check(posix_spawn_file_actions_addopen(&setup.actions, descriptor, "/dev/null",
                                               descriptor == 0 ? O_RDONLY : O_WRONLY, 0),
              "standard streams");
    }
    // The host's sockets and files stay with the host.
    check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3), "descriptors");
    check(posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str()), "folder");

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers refer to the strings in arguments, which must stay unchanged until the spawn
    // returns. The cast only satisfies the C signature, and the array has to end in a null
    // pointer.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        throw SpawnError("Couldn't start " + arguments.front() + ": " + std::strerror(result));
    }
    // The thread outlives this call, so it captures pid by value and nothing else.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait with EINTR; without the retry the ended child would
        // remain a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace vel
