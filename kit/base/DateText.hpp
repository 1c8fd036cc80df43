#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

using Date = std::chrono::sys_seconds;

// "YYYY-MM-DDTHH:MM:SSZ", always UTC, whole seconds.
std::string formatDate(Date date);

// Exactly that form and nothing else (no fraction, no offset, no lower-case
// letters); an impossible calendar date or time gives none.
std::optional<Date> parseDate(std::string_view text);

// The current time, cut to whole seconds (what the wire can carry).
Date currentDate();

}  // namespace vel
