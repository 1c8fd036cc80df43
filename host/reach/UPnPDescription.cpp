/*
 * Finds a control URL by plain text search, without building an XML tree. `controlService` goes
 * through the service types in order of preference and uses `xmlValue` to pull out the URL that
 * follows each.
 */
#include "host/reach/UPnPDescription.hpp"

#include "kit/base/Unicode.hpp"

namespace vel::UPnPDescription {

std::optional<std::string> xmlValue(std::string_view name, std::string_view text) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const auto start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto valueStart = start + open.size();
    const auto end = text.find(close, valueStart);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(trimWhitespaceAndNewlines(text.substr(valueStart, end - valueStart)));
}

std::optional<ControlService> controlService(std::string_view description, const HttpUrl& descriptionUrl,
                                             const std::string& deviceAddress) {
    for (const auto type : serviceTypes) {
        const auto at = description.find(type);
        if (at == std::string_view::npos) continue;
        // Searching from behind the type skips the control URLs of services listed earlier; the
        // first one after it is taken.
        const auto value = xmlValue("controlURL", description.substr(at + type.size()));
        if (!value) continue;
        // A value such as "/ctl" is relative and needs the description's URL as its base.
        const auto control = value->starts_with("http") ? HttpUrl::parse(*value)
                                                        : HttpUrl::resolve(descriptionUrl, *value);
        if (!control || control->scheme != "http" || control->host != deviceAddress) continue;
        return ControlService{*control, std::string(type)};
    }
    return std::nullopt;
}

}  // namespace vel::UPnPDescription
