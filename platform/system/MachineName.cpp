/*
 * Asks hostnamed for one property after the other, then the kernel, and returns the first usable
 * answer. Each answer passes the same filter, so a name that is blank or not UTF-8 counts as
 * absent and, from hostnamed, lets the next source be tried.
 */
#include "platform/system/MachineName.hpp"

#include "kit/base/Unicode.hpp"
#include "platform/dbus/DbusBus.hpp"

#include <unistd.h>

#include <climits>

namespace vel {

namespace {

std::optional<std::string> usableName(std::string_view text) {
    const auto trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || !isValidUTF8(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> hostnamedProperty(DbusBus& bus, const char* property) {
    const auto value = bus.callAndWait<std::string>(
        DbusBus::propertyGet("org.freedesktop.hostname1", "/org/freedesktop/hostname1"),
        {std::string("org.freedesktop.hostname1"), std::string(property)}, DbusBus::variantString);
    return value.ok() ? usableName(*value.value) : std::nullopt;
}

}  // namespace

std::optional<std::string> machineName(DbusBus& system) {
    if (auto pretty = hostnamedProperty(system, "PrettyHostname")) return pretty;
    if (auto name = hostnamedProperty(system, "StaticHostname")) return name;
    // Zeroed, with its last byte withheld from gethostname, so the text is terminated even if the
    // name fills the rest.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) == 0) return usableName(buffer);
    return std::nullopt;
}

}  // namespace vel
