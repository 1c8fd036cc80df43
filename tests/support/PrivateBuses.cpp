/*
 * Gives a test two D-Bus daemons of its own and drives mock services on them. start() checks for
 * the tools, launches both daemons, keeps each address they print and exports the addresses
 * through the process environment, which the destructor puts back. startMock() launches a python
 * child on one bus and polls with send() until the wanted name has an owner. Each send() is one
 * dbus-send run, aimed at a bus by its address and not by the environment.
 */
#include "tests/support/PrivateBuses.hpp"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace vel::testing {

namespace {

// Copies the value, since a later setenv may invalidate the pointer getenv gave. Unset gives none
// while set but empty gives an empty string, so restore() can tell the two apart.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// With --nofork the daemon stays the child started here, and --print-address=1 makes it write its
// address to standard output, where readLine() picks it up. No line, or an empty one, gives null
// and leaves `address` alone. Both buses use the session configuration, also the one exported as
// the system bus.
std::unique_ptr<ChildProcess> daemon(std::string& address) {
    auto process = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1"});
    const auto line = process->readLine(std::chrono::seconds(10));
    if (!line || line->empty()) return nullptr;
    address = *line;
    return process;
}

}  // namespace

// Only the exact text "true" counts: CI=1 or CI=TRUE gives false, as does an unset variable.
bool runsUnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// `whyNot` is written without a check, so it must not be null; on success it is left as it was.
std::unique_ptr<PrivateBuses> PrivateBuses::start(std::string* whyNot) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) {
        *whyNot = "dbus-daemon is not installed";
        return nullptr;
    }
    // Importing the module is the test for it, so a missing python3 ends here with the same
    // message.
    if (std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0) {
        *whyNot = "python3-dbusmock is not installed";
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<PrivateBuses> buses(new PrivateBuses);
    buses->systemDaemon_ = daemon(buses->system_);
    buses->sessionDaemon_ = daemon(buses->session_);
    if (!buses->systemDaemon_ || !buses->sessionDaemon_) {
        *whyNot = "dbus-daemon did not start";
        return nullptr;
    }
    // Both old values must be read before the exports below overwrite them.
    buses->savedSystem_ = environment("DBUS_SYSTEM_BUS_ADDRESS");
    buses->savedSession_ = environment("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", buses->system_.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", buses->session_.c_str(), 1);
    return buses;
}

PrivateBuses::~PrivateBuses() {
    // Mocks go while their buses are still there: the daemons are members, destroyed only after
    // this body.
    mocks_.clear();
    restore("DBUS_SYSTEM_BUS_ADDRESS", savedSystem_);
    restore("DBUS_SESSION_BUS_ADDRESS", savedSession_);
}

bool PrivateBuses::startMock(bool onSystem, const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-m", "dbusmock"};
    if (onSystem) all.push_back("--system");
    all.insert(all.end(), arguments.begin(), arguments.end());
    mocks_.push_back(std::make_unique<ChildProcess>(
        "/usr/bin/python3", all,
        std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", system_}, {"DBUS_SESSION_BUS_ADDRESS", session_}}));
    // 200 rounds with 50 ms of sleep make at least 10 seconds, plus the time the dbus-send runs
    // take. The bus itself answers NameHasOwner, so asking is fine before the mock is up, and a
    // failed send() just counts as not yet. After a false return the mock stays in `mocks_`.
    for (int i = 0; i < 200; ++i) {
        const auto owned = send(onSystem, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        if (owned && owned->find("boolean true") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<std::string> PrivateBuses::send(bool onSystem, const std::vector<std::string>& arguments) {
    // The reply timeout of 5000 ms is shorter than the 10 seconds given to drain(), so with a
    // silent service dbus-send gives up by itself and its non-zero status becomes none.
    std::vector<std::string> all{"--bus=" + (onSystem ? system_ : session_), "--print-reply", "--reply-timeout=5000"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess sender("/usr/bin/dbus-send", all);
    auto lines = sender.drain(std::chrono::seconds(10));
    const auto status = sender.wait(std::chrono::seconds(5));
    if (status != 0) return std::nullopt;
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace vel::testing
