/*
 * Finds a logind session, asks when it began and subtracts that from the present wall-clock time.
 * Each question needs the object path the one before it returned, so the order is fixed. A failed
 * lookup of this process's own session leads to the user's display session; any later failure ends
 * without a value.
 */
#include "platform/system/SessionStart.hpp"

#include "platform/dbus/DbusBus.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vel {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* manager = "org.freedesktop.login1.Manager";

// Logind answers with an error for a process that belongs to no session, such as a service of the
// user's manager; the caller then turns to the display session.
std::optional<std::string> sessionOfThisProcess(DbusBus& bus) {
    return bus
        .callAndWait<std::string>({logind, logindPath, manager, "GetSessionByPID"},
                                  {static_cast<std::uint32_t>(::getpid())}, DbusBus::oneObjectPath)
        .value;
}

// The user's Display property: the session's id and path, "/" when the
// user has no display session.
std::optional<std::string> displaySessionOfUser(DbusBus& bus) {
    const auto user = bus.callAndWait<std::string>({logind, logindPath, manager, "GetUser"},
                                                   {static_cast<std::uint32_t>(::getuid())}, DbusBus::oneObjectPath);
    if (!user.ok()) return std::nullopt;
    const auto display =
        bus.callAndWait<std::string>(DbusBus::propertyGet(logind, *user.value),
                                     {std::string("org.freedesktop.login1.User"), std::string("Display")},
                                     [](DbusMessage& m) { return m.readVariantStructPath(); });
    if (!display.ok() || *display.value == "/") return std::nullopt;
    return display.value;
}

std::optional<std::uint64_t> sessionTimestamp(DbusBus& bus, const std::string& path) {
    const auto began =
        bus.callAndWait<std::uint64_t>(DbusBus::propertyGet(logind, path),
                                       {std::string("org.freedesktop.login1.Session"), std::string("Timestamp")},
                                       DbusBus::variantUint64);
    // Zero means no start time is known; taken as a time, it would make the session as old as
    // 1970.
    if (!began.ok() || *began.value == 0) return std::nullopt;
    return began.value;
}

}  // namespace

std::optional<double> secondsSinceSessionStart(DbusBus& system) {
    auto session = sessionOfThisProcess(system);
    if (!session) session = displaySessionOfUser(system);
    if (!session) return std::nullopt;
    const auto began = sessionTimestamp(system, *session);
    if (!began) return std::nullopt;
    timespec now{};
    // Logind's Timestamp is in microseconds of the realtime clock, so the same clock is read here.
    // Setting the clock after the session began shifts the result, which can even become negative.
    clock_gettime(CLOCK_REALTIME, &now);
    const double nowMicroseconds = static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    // With began at 1,700,000,000,000,000 and the clock at 1,700,000,042.5 seconds, the result is
    // 42.5.
    return (nowMicroseconds - static_cast<double>(*began)) / 1e6;
}

}  // namespace vel
