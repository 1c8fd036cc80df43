#include "platform/system/SessionStart.hpp"

#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vel {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr std::uint64_t timeoutMicroseconds = 1'000'000;

using Bus = std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)>;

struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

struct Reply {
    sd_bus_message* message = nullptr;
    ~Reply() { sd_bus_message_unref(message); }
};

std::optional<std::string> sessionOfThisProcess(sd_bus* bus) {
    BusError error;
    Reply reply;
    if (sd_bus_call_method(bus, logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "GetSessionByPID", &error.error, &reply.message, "u", static_cast<std::uint32_t>(getpid())) < 0)
        return std::nullopt;
    const char* path = nullptr;
    if (sd_bus_message_read(reply.message, "o", &path) < 0 || !path) return std::nullopt;
    return std::string(path);
}

// The user's Display property: a struct of the session's id and its path.
std::optional<std::string> displaySessionOfUser(sd_bus* bus) {
    BusError error;
    Reply reply;
    if (sd_bus_call_method(bus, logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetUser",
                           &error.error, &reply.message, "u", static_cast<std::uint32_t>(getuid())) < 0)
        return std::nullopt;
    const char* userPath = nullptr;
    if (sd_bus_message_read(reply.message, "o", &userPath) < 0 || !userPath) return std::nullopt;
    BusError propertyError;
    Reply property;
    if (sd_bus_get_property(bus, logind, userPath, "org.freedesktop.login1.User", "Display", &propertyError.error,
                            &property.message, "(so)") < 0)
        return std::nullopt;
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(property.message, "(so)", &id, &path) < 0 || !path || !id || !*id) return std::nullopt;
    return std::string(path);
}

std::optional<std::uint64_t> sessionTimestamp(sd_bus* bus, const std::string& path) {
    BusError error;
    std::uint64_t microseconds = 0;
    if (sd_bus_get_property_trivial(bus, logind, path.c_str(), "org.freedesktop.login1.Session", "Timestamp",
                                    &error.error, 't', &microseconds) < 0 ||
        microseconds == 0)
        return std::nullopt;
    return microseconds;
}

}  // namespace

std::optional<double> secondsSinceSessionStart() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return std::nullopt;
    const Bus bus(raw, &sd_bus_flush_close_unref);
    sd_bus_set_method_call_timeout(raw, timeoutMicroseconds);
    auto session = sessionOfThisProcess(raw);
    if (!session) session = displaySessionOfUser(raw);
    if (!session) return std::nullopt;
    const auto began = sessionTimestamp(raw, *session);
    if (!began) return std::nullopt;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double nowMicroseconds = static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    return (nowMicroseconds - static_cast<double>(*began)) / 1e6;
}

}  // namespace vel
