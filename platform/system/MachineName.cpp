#include "platform/system/MachineName.hpp"

#include "kit/base/Unicode.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace vel {

namespace {

std::optional<std::string> hostnamedProperty(sd_bus* bus, const char* property) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int status = sd_bus_get_property_string(bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                                  "org.freedesktop.hostname1", property, &error, &value);
    sd_bus_error_free(&error);
    if (status < 0 || !value) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> owned(value, &std::free);
    const auto trimmed = trimWhitespaceAndNewlines(value);
    if (trimmed.empty() || !isValidUTF8(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

std::optional<std::string> machineName() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) >= 0) {
        std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> owned(bus, &sd_bus_flush_close_unref);
        sd_bus_set_method_call_timeout(bus, 1'000'000);
        if (auto pretty = hostnamedProperty(bus, "PrettyHostname")) return pretty;
        if (auto name = hostnamedProperty(bus, "StaticHostname")) return name;
    }
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) == 0) {
        const auto trimmed = trimWhitespaceAndNewlines(buffer);
        if (!trimmed.empty() && isValidUTF8(trimmed)) return std::string(trimmed);
    }
    return std::nullopt;
}

}  // namespace vel
