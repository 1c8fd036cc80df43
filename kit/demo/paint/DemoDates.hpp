#pragma once

#include <string>

namespace vel {

// The current date and time in an ICU date pattern ("EEE d MMM  h:mm a"),
// in the current locale and time zone; empty when ICU cannot format it.
std::string formattedNow(const std::string& pattern);

}  // namespace vel
